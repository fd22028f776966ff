// Quillvane: the LZH lister (placeholder until the format module lands).
#include "archive/listers.h"

namespace qv {

void ListLzhArchive(CatalogWriter&, std::string_view, ArchiveStream&) {}

} // namespace qv
