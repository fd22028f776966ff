// Quillvane: the ZIP lister (placeholder until the format module lands).
#include "archive/listers.h"

namespace qv {

void ListZipArchive(CatalogWriter&, std::string_view, ArchiveStream&) {}

} // namespace qv
