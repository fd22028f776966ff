// Quillvane: the RAR lister (placeholder until the format module lands).
#include "archive/listers.h"

namespace qv {

void ListRarArchive(CatalogWriter&, std::string_view, ArchiveStream&) {}

} // namespace qv

namespace qv {
bool IsRarVolume(const char*) { return false; }
}
