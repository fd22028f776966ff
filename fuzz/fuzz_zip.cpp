// Quillvane fuzz target: the ZIP lister over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive/archive_stream.h"
#include "archive/emitter.h"
#include "archive/listers.h"
#include "catalog/catalog_stream.h"

// Lists the input from memory and compares nothing, so an input fails only by a crash, hang or
// sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::ArchiveStream in(std::string_view(reinterpret_cast<const char*>(data), size));
    qv::CatalogWriter out;
    qv::ListZipArchive(out, "C:\\f\\a.zip\\", in);
    // The list lives outside this function, so it is freed before the next input runs in the same
    // process.
    qv::FreeArchiveDirList();
    return 0;
}
