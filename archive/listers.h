// Quillvane: the archive listers. Each reads only headers, never decompresses, and writes the
// archive's implied folder lines and member lines through the emitter.
#pragma once

#include <string_view>

#include "archive/archive_stream.h"
#include "catalog/catalog_stream.h"

namespace qv {

// Every lister has this shape: the catalog stream, the archive prefix (the archive line's
// text, ending with a backslash) and the archive stream at the start of the file. A lister
// never closes either stream and reports nothing: it stops where the archive stops making sense.
using ArchiveLister = void (*)(CatalogWriter& out, std::string_view prefix, ArchiveStream& in);

void ListZipArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in);
void ListLzhArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in);
void ListRarArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in);
void ListArjArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in);
void ListTarArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in);
void ListGzipArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in);

// Volume probes for numbered volumes (.r00, .a01, .001 ...): whether the file at path begins
// with the RAR marker block (either generation) / the ARJ header id. False when it cannot be
// opened. They open and close the file themselves and never block on a FIFO or device.
bool IsRarVolume(const char* path);
bool IsArjVolume(const char* path);

} // namespace qv
