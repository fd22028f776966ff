// Quillvane: which files are archives, decided from the end of their names.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "archive/listers.h"

namespace qv {

// One archive kind: the name ending that makes a file one (ASCII case ignored) and the lister of
// its members, null for the kinds that are catalogued as archives but not opened (CAB, ARC,
// ZOO). A format is one lister module (archive/) and one row of the kind table.
struct ArchiveKind {
    std::string_view ending;
    ArchiveLister lister;
};

// The archive kind of a file from the end of its path text, ASCII case ignored: .zip .lzh .rar
// .arj .cab .arc .zoo .tar .gzip .gz .z in that order, then numbered volumes (.r00, .a00, .000 ...)
// whose probe succeeds, which are of the RAR or ARJ kind; fs_path is the file for the probes.
// Null when the file is no archive; texts shorter than five characters are never archives.
const ArchiveKind* classify_archive(std::string_view path_text, const char* fs_path);
// The same, with the file's path made only when a probe needs it.
const ArchiveKind* classify_archive(std::string_view path_text,
                                    const std::function<std::string()>& fs_path);

// For a scan that looks inside compressed archives: the kind looking inside gives a file whose
// path text the table above classified as kind (null: no archive), or null when the file is
// catalogued as without the option. Compressed TAR endings (.tar.gz .tgz .tar.bz2 .tbz2 .tbz
// .tar.xz .txz .tar.zst .tzst .tar.lz .tar.Z .taz) and every GZIP kind get the compressed TAR
// lister; .cab, .7z, .iso and .xar their readers; .pkg the XAR reader when the file begins as
// one (fs_path for the probe).
const ArchiveKind* compressed_kind(std::string_view path_text, const ArchiveKind* kind,
                                   const std::function<std::string()>& fs_path);

// The kind a scan catalogues a file as: classified (numbered volumes are probed whatever the
// switches say), then null unless archives are scanned, and looked inside of while that is on
// too. Null: a plain file line.
const ArchiveKind* kind_for_scan(std::string_view path_text,
                                 const std::function<std::string()>& fs_path, bool scan_archives,
                                 bool look_inside_compressed);

} // namespace qv
