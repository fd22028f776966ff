// Quillvane fuzz target: the listers of compressed archives (libarchive's filters and readers
// behind them) over arbitrary bytes, with small bounds so that a bomb ends within the time of
// one input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive/archive_stream.h"
#include "archive/emitter.h"
#include "archive/listers.h"
#include "catalog/catalog_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::set_compressed_limits({std::uint64_t(64) << 20, 100'000});
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (qv::ArchiveLister lister : {qv::ListCompressedTarArchive, qv::ListCabArchive,
                                     qv::List7zArchive, qv::ListIsoArchive, qv::ListXarArchive}) {
        qv::ArchiveStream in(bytes);
        qv::CatalogWriter out;
        lister(out, "C:\\f\\a.tgz\\", in);
        qv::FreeArchiveDirList();
    }
    return 0;
}
