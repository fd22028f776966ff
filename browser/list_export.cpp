// Quillvane: export of a list of lines (placeholder until the export module lands).
#include "browser/list_export.h"

namespace qv {

void export_lines_to_file(const QString&, const std::vector<std::string>&) {
    throw ExportError("export is not available in this build");
}
void export_lines_to_clipboard(const std::vector<std::string>&) {
    throw ExportError("export is not available in this build");
}
void export_lines_to_printer(const std::vector<std::string>&,
                             const std::function<void(std::size_t)>&) {
    throw ExportError("export is not available in this build");
}

} // namespace qv
