// Quillvane: keeps the forms library non-empty while forms are added.
