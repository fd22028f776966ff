// Quillvane: the TAR lister (placeholder until the format module lands).
#include "archive/listers.h"

namespace qv {

void ListTarArchive(CatalogWriter&, std::string_view, ArchiveStream&) {}

} // namespace qv
