// Quillvane: an exported list written to a file, as the main window and the results window
// write it (and qvcat export, which has no window).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <QString>

namespace qv {

// An export that failed; its message is what the standard error box shows (without the ".").
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lines as one text, every line followed by CR LF, the last one too.
std::string join_crlf(const std::vector<std::string>& lines);

// Writes the lines as 8-bit text, CR LF after every line; an empty list gives an empty file.
// Throws ExportError("Cannot create file <path>") when the file cannot be created; then nothing
// is written. A file that existed is replaced only when the whole text was written.
void export_lines_to_file(const QString& path, const std::vector<std::string>& lines);

} // namespace qv
