// Quillvane: a catalog file name as the New Disk Name dialog shows it, and the name an edit of
// that text stands for.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace qv {

// The text shown for the file name bytes: what is valid UTF-8 decoded, every other byte shown
// as its Latin-1 (ANSI) character, so a name written under a legacy code page stays readable.
QString readable_file_name(std::string_view bytes);

// The file name the edited text stands for, given the name it was shown from: the characters
// the user left untouched at the start and at the end keep the very bytes they were shown
// from, whatever they were; what was typed between them is written in UTF-8. Text left as it
// was gives the original bytes.
std::string edited_file_name(std::string_view original, const QString& edited);

} // namespace qv
