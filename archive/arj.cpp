// Quillvane: the ARJ lister (placeholder until the format module lands).
#include "archive/listers.h"

namespace qv {

void ListArjArchive(CatalogWriter&, std::string_view, ArchiveStream&) {}

} // namespace qv

namespace qv {
bool IsArjVolume(const char*) { return false; }
}
