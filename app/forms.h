// Quillvane: the program's seven windows.
#pragma once

namespace qv {

// Creates the seven windows once, in the order TForm1 to TForm7, into Form1 ... Form7. The first
// is the main window and owns the others (deleting Form1 deletes them all); none is shown.
void create_forms();

} // namespace qv
