// Quillvane: the GZIP lister: the single member of a compressed file, from its first header.
//
// GZIP member header (only the first member of the file is read):
//   off  width     field                use
//     0  2         id 0x1F 0x8B         0x1F 0x9D instead: the older compress format, no name
//     2  1         compression method   skipped
//     3  1         flags                0x04 FEXTRA, 0x08 FNAME; the others concern later fields
//     4  4         modification time    skipped
//     8  1         extra flags          skipped
//     9  1         operating system     skipped
//    10  2 + xlen  extra field          when FEXTRA: its length, then that many bytes, skipped
//  next  to a NUL  stored name          when FNAME: the name field, whole (up to 1 MiB)
// Without a stored name (gzip -n, compress, any compressor reading a pipe) the member is the file
// the archive decompresses to: the archive's own name without its ".gz", ".gzip" or ".z".
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/emitter.h"
#include "archive/listers.h"
#include "archive/progress.h"
#include "platform/text.h"

namespace qv {

namespace {

constexpr std::uint16_t kGzipId = 0x8B1F;
constexpr std::uint16_t kCompressId = 0x9D1F;
constexpr std::uint8_t kFlagExtra = 0x04;
constexpr std::uint8_t kFlagName = 0x08;
// A stored name is a file name of the writer's system; one this long is damage, not a name.
constexpr std::size_t kMaxStoredName = std::size_t(1) << 20;

// The name the archive decompresses to: the last component of its path (the archive prefix
// without its final backslash) less a compressed-file ending, as gunzip names its output.
// Empty when the name has no such ending or nothing is left without it.
std::string decompressed_name(std::string_view prefix) {
    if (!prefix.empty() && prefix.back() == '\\') prefix.remove_suffix(1);
    const std::size_t slash = prefix.rfind('\\');
    std::string_view file = slash == std::string_view::npos ? prefix : prefix.substr(slash + 1);
    for (std::string_view ending : {".gzip", ".gz", ".z"})
        if (ends_with_folded(file, ending))
            return std::string(file.substr(0, file.size() - ending.size()));
    return {};
}

void emit_member(CatalogWriter& out, std::string_view prefix, std::string& name) {
    SlashesToBackslashes(name.data(), name.size());
    std::string_view path = member_path_of(name.data(), name.size());
    if (path.empty()) return;
    EmitImpliedFolders(out, prefix, path);
    if (path.back() != '\\') WriteMemberLine(out, prefix, path);
}

} // namespace

void ListGzipArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in) {
    progress_show_path(prefix);
    progress_pump();
    const std::uint16_t id = in.u16();
    if (id != kGzipId && id != kCompressId) return;

    std::string name;
    if (id == kGzipId) {
        in.skip(1);
        const std::uint8_t flags = in.u8();
        in.skip(6);
        if (flags & kFlagExtra) in.skip(in.u16());
        if (flags & kFlagName) {
            // The name ends at its NUL, at the end of the file, or after kMaxStoredName bytes.
            while (name.size() < kMaxStoredName) {
                char c;
                if (in.read(&c, 1) != 1 || c == '\0') break;
                name.push_back(c);
            }
        }
    }
    // An empty stored name records no name, like a header without one.
    if (name.empty()) name = decompressed_name(prefix);
    emit_member(out, prefix, name);
}

} // namespace qv
