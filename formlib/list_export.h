// Quillvane: export of a list of lines to a file, the clipboard or the printer. Shared by the
// main window and the search results window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "browser/export_file.h"

namespace qv {

// The title of every print job.
inline constexpr const char* kPrintJobTitle = "Quillvane V3.0 by Halvgrim";

// Puts the lines on the clipboard as plain text, CR LF after every line.
void export_lines_to_clipboard(const std::vector<std::string>& lines);

// Prints the lines on the system's default printer as one job titled kPrintJobTitle, without
// a dialog, laid out over the page and continued on new pages. every_line, when given, is
// called after each line is laid out (the results window pumps messages every 16 rows).
// Throws ExportError when there is no default printer or the printer fails.
void export_lines_to_printer(const std::vector<std::string>& lines,
                             const std::function<void(std::size_t)>& every_line = {});

} // namespace qv
