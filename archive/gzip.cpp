// Quillvane: the GZIP lister (placeholder until the format module lands).
#include "archive/listers.h"

namespace qv {

void ListGzipArchive(CatalogWriter&, std::string_view, ArchiveStream&) {}

} // namespace qv
