// Quillvane fuzz target: the ARJ lister on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive/emitter.h"
#include "archive/listers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::CatalogWriter out;
    qv::ArchiveStream in(std::string_view(reinterpret_cast<const char*>(data), size));
    qv::ListArjArchive(out, "C:\\x\\fuzz.arj\\", in);
    qv::FreeArchiveDirList();
    return 0;
}
