// Quillvane: the archive listers. Each reads only headers, never decompresses, and writes the
// archive's implied folder lines and member lines through the emitter.
#pragma once

#include <cstdint>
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

// Listers of archives that hold their members compressed, for scans that look inside them
// (libarchive reads them; see compressed.cpp for the bounds of one listing). A compressed TAR
// archive is decompressed as a stream and listed by ListTarArchive; one that holds no TAR gets
// what ListGzipArchive writes for it.
void ListCompressedTarArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in);
void ListCabArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in);
void List7zArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in);
void ListIsoArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in);
void ListXarArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in);

// How far the listing of one compressed archive goes: decompressed bytes read, and catalog lines
// written. 4 GiB and 1,000,000 unless set otherwise (the fuzz targets set smaller ones).
struct CompressedLimits {
    std::uint64_t decompressed_bytes;
    std::uint64_t lines;
};
CompressedLimits compressed_limits();
void set_compressed_limits(const CompressedLimits& limits);

// Volume probes for numbered volumes (.r00, .a01, .001 ...): whether the file at path begins
// with the RAR marker block (either generation) / the ARJ header id. False when it cannot be
// opened. They open and close the file themselves and never block on a FIFO or device.
bool IsRarVolume(const char* path);
bool IsArjVolume(const char* path);
// Whether the file at path begins with the XAR magic "xar!" (a .pkg file may be something else).
bool IsXarArchive(const char* path);

} // namespace qv
