// Quillvane: the ARJ lister and the ARJ volume probe.
//
// Every header starts with the id 0xEA60 (bytes 0x60 0xEA). Offsets from the id, little-endian:
//
//   off     len      field                                          use
//   0       2        header id 0xEA60                               anything else ends the list
//   2       2        basic header size s (from 4, CRC excluded)     0: end-of-archive header
//   4       1        first header size f (from 4 to the name)       finds the name
//   5..9    5        versions, host, ARJ flags, method              skipped
//   10      1        file type: 3 = directory entry                 used
//   11..15  5        reserved, modification time                    skipped
//   16      4        compressed size                                skipped after the headers
//   20      f - 16   rest of the fixed part                         skipped
//   4 + f   to NUL   file name, in the writer's code page           the name field, whole
//   then    to 4 + s the comment                                    skipped
//   4 + s   4        basic header CRC                               skipped
//   8 + s   2        extended header size e; 0 ends the chain       e + 4 bytes skipped, repeated
//   then             compressed data                                skipped
// The main header, the first of the file, has the same frame and is passed over whole.
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/arj.h"
#include "archive/emitter.h"
#include "archive/listers.h"
#include "archive/member_name.h"
#include "archive/progress.h"

namespace qv {

namespace {

constexpr std::uint16_t kHeaderId = 0xEA60;
constexpr std::size_t kHeaderCrc = 4;
constexpr std::size_t kExtendedCrc = 4;
constexpr std::size_t kFileType = 6;        // offset 10, counted from the basic header at 4
constexpr std::size_t kCompressedSize = 12; // offset 16
constexpr std::size_t kMinFirstHeader = 16; // the compressed size lies in the fixed part
constexpr int kMaxExtendedHeaders = 1024;   // per header; more means a damaged chain
constexpr unsigned char kTypeDirectory = 3;

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Passes over the chain of extended headers that follows a basic header's CRC. False when the
// chain runs out of the file or is implausibly long.
bool skip_extended_headers(ArchiveStream& in) {
    for (int count = 0;; ++count) {
        std::uint16_t size = in.u16();
        if (in.at_end()) return false;
        if (size == 0) return true;
        if (count == kMaxExtendedHeaders || !in.skip(std::uint64_t(size) + kExtendedCrc))
            return false;
    }
}

} // namespace

void ListArjArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in) {
    progress_show_path(prefix);
    // Main header. A file that does not start with the id has nothing skipped: its next two
    // bytes are taken as the first local header's id.
    if (in.u16() == kHeaderId) {
        std::uint16_t size = in.u16();
        if (!in.skip(std::uint64_t(size) + kHeaderCrc) || !skip_extended_headers(in)) return;
    }
    std::string header;
    for (;;) {
        progress_pump();
        if (in.u16() != kHeaderId) return;
        std::uint16_t size = in.u16();
        if (size == 0) return; // the end-of-archive header
        header.resize(size);
        if (!in.read_exact(header.data(), size)) return;
        const auto* h = reinterpret_cast<const unsigned char*>(header.data());
        std::size_t first = h[0];
        if (first < kMinFirstHeader || first > size) return;

        // The name runs to its NUL within the basic header, whole. ARJ stores no Unicode form:
        // the name is decoded first and split into folders only then.
        std::string name = legacy_member_name(member_path_of(header.data() + first, size - first));
        SlashesToBackslashes(name.data(), name.size());
        std::string_view path = name;
        EmitImpliedFolders(out, prefix, path);
        // A folder stored as an entry of its own (file type 3) is no member, like a name that
        // ends with a separator.
        if (!path.empty() && path.back() != '\\' && h[kFileType] != kTypeDirectory)
            WriteMemberLine(out, prefix, path);

        if (!in.skip(kHeaderCrc) || !skip_extended_headers(in)) return;
        if (!in.skip(le32(h + kCompressedSize))) return;
    }
}

bool arj_volume_head(std::string_view head) {
    return head.size() >= 2 && static_cast<unsigned char>(head[0]) == (kHeaderId & 0xFF) &&
           static_cast<unsigned char>(head[1]) == (kHeaderId >> 8);
}

bool IsArjVolume(const char* path) {
    return arj_volume_head(read_file_head(path, 2));
}

} // namespace qv
