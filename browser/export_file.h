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
// Throws ExportError("Cannot create file <path>") when the file cannot be created or written.
// An absent target, or an ordinary file of the user's own with one name in a folder the user
// may write, is replaced only when the whole text was written; anything else (a FIFO, a
// device, a link, a hard-linked file, one of another owner or in a read-only folder) is
// truncated and written in place, as opening it for writing would.
void export_lines_to_file(const QString& path, const std::vector<std::string>& lines);

} // namespace qv
