// Quillvane: which files are archives, decided from the end of their names.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "archive/listers.h"

namespace qv {

enum class ArchiveKind { None, Zip, Lzh, Rar, Arj, Cab, Arc, Zoo, Tar, Gzip };

// The archive kind of a file from the end of its path text, ASCII case ignored: .zip .lzh .rar
// .arj .cab .arc .zoo .tar .gzip .gz .z in that order, then numbered volumes (.r00, .a00, .000 ...)
// whose probe succeeds; fs_path is the file for the probes. Texts shorter than five characters
// are never archives.
ArchiveKind classify_archive(std::string_view path_text, const char* fs_path);
// The same, with the file's path made only when a probe needs it.
ArchiveKind classify_archive(std::string_view path_text, const std::function<std::string()>& fs_path);

// The lister of a kind; null for None, CAB, ARC and ZOO, which have none.
ArchiveLister lister_for(ArchiveKind kind);

} // namespace qv
