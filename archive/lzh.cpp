// Quillvane: the LZH lister: member names from the LHa headers of levels 0, 1, 2 and 3.
//
// Offsets from a header's first byte, little-endian. Offsets 0-20 are common to every level:
//
//   off len  level 0 and 1                          level 2
//   0   1    base header size h (bytes 2..h+1)      total header size (2 bytes)
//   1   1    header checksum                        (high byte of the total size)
//                                                   level 3: word size 4 (2 bytes)
//   2   5    method id "-lh5-"; the 'd' of "-lhd-" at 5 marks a directory   (used)
//   7   4    compressed size; level 1: plus all extended headers            (used)
//   11  4    original size                                                  (skipped)
//   15  4    time stamp                                                     (skipped)
//   19  1    attribute                                                      (skipped)
//   20  1    header level                                                   (used)
//   21  1    name length n                          CRC16 (2)
//   22  n    name (level 0: may hold the path)      23: OS id, 24: first extended header size
//   level 0: data at h + 2.
//   level 1: after the name CRC16 (2), OS id (1), first extended header size (2) = end of the
//            base header at h + 2; the extended headers, then the data.
//   level 2: data at offset "total header size". OS-9 LHA states a total 2 bytes short of the
//            end of its extended headers; the data then follows the chain.
//   level 3: 21 CRC16 (2), 23 OS id, 24 total header size (4), 28 first extended header size
//            (4); data at offset "total header size".
//
// Extended header of size s: type (1), data (s - 3), size of the next (2); a size of 0 ends
// the chain. Level 3: the sizes are 4 bytes, the data s - 5. Type 0x01 is the file name, 0x02 the
// directory name (parts separated by 0xFF); every other type (CRC, attributes, times, UNIX fields)
// is skipped.
#include <cstdint>
#include <string>

#include "archive/emitter.h"
#include "archive/listers.h"
#include "archive/member_name.h"
#include "archive/progress.h"

namespace qv {

namespace {

constexpr std::size_t kCommonBytes = 21; // offsets 0..20, read before the level is known
constexpr std::size_t kMethodChar = 5;   // 'd' in "-lhd-"
constexpr std::size_t kCompressedSize = 7;
constexpr std::size_t kLevel = 20;
constexpr std::uint64_t kLevel0NameEnd = 20;    // base header bytes before the name, minus 2
constexpr std::uint64_t kLevel2FixedBytes = 26; // offsets 0..25 of a level-2 header
constexpr std::uint64_t kLevel3FixedBytes = 32; // offsets 0..31 of a level-3 header
// How far the extended headers of a level-2 header may run past its stated total size.
constexpr std::uint64_t kLevel2SizeSlack = 4;
constexpr std::uint16_t kLevel3WordSize = 4;
// An extended header of level 3 larger than this is taken as damage, not read.
constexpr std::uint32_t kMaxLevel3Extended = 1 << 20;
constexpr int kMaxExtendedHeaders = 1024; // per member; more means a damaged chain
constexpr unsigned char kExtFileName = 0x01;
constexpr unsigned char kExtDirName = 0x02;
constexpr char kDirSeparator = '\xFF'; // directory parts in a 0x02 extended header

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Writes the lines of one member from its name field (the stored name, or for levels 1 to 3
// the directory name followed by the file name). LHa stores no Unicode form: the name is
// decoded first and split into folders only then.
void catalog_member(CatalogWriter& out, std::string_view prefix, bool directory,
                    std::string_view stored) {
    std::string field = legacy_member_name(member_path_of(stored.data(), stored.size()));
    SlashesToBackslashes(field.data(), field.size());
    if (directory) {
        // LHa for UNIX stores a symbolic link as a directory entry named "link|target"; the
        // link is an item a user looks for, so it is listed under its own name as a file.
        std::size_t bar = member_path_of(field.data(), field.size()).find('|');
        if (bar != std::string::npos) {
            std::string_view link(field.data(), bar);
            EmitImpliedFolders(out, prefix, link);
            if (!link.empty() && link.back() != '\\') WriteMemberLine(out, prefix, link);
            return;
        }
        // The appended backslash makes the entry's own path a folder path; a name stored with
        // a final separator keeps both, and the emitter then writes the folder itself.
        field.push_back('\\');
        EmitImpliedFolders(out, prefix, member_path_of(field.data(), field.size()));
        return;
    }
    std::string_view path = member_path_of(field.data(), field.size());
    EmitImpliedFolders(out, prefix, path);
    if (!field.empty() && field.back() != '\\' && !path.empty()) WriteMemberLine(out, prefix, path);
}

struct ExtendedNames {
    std::string file;
    std::string dir;
    bool has_file = false;
    std::uint64_t bytes = 0; // total size of the chain
};

// Reads a chain of extended headers whose first size has been read; wide: level 3, whose sizes
// are 4 bytes. False when the chain is damaged or cut short.
bool read_extended_headers(ArchiveStream& in, std::uint32_t size, ExtendedNames& names,
                           bool wide = false) {
    const std::uint32_t overhead = wide ? 5 : 3; // type and the size of the next
    std::string data;
    for (int count = 0; size != 0; ++count) {
        if (size < overhead || count == kMaxExtendedHeaders) return false;
        if (wide && size > kMaxLevel3Extended) return false;
        unsigned char type = in.u8();
        data.resize(size - overhead);
        if (!in.read_exact(data.data(), data.size())) return false;
        std::uint32_t next = wide ? in.u32() : in.u16();
        if (in.at_end()) return false;
        names.bytes += size;
        if (type == kExtFileName) {
            names.file = data;
            names.has_file = true;
        } else if (type == kExtDirName) {
            names.dir = data;
        }
        size = next;
    }
    return true;
}

// The stored path of a member: its folders, then its name. The folders are joined with "/",
// which no double-byte code page uses as a second byte, so decoding reads every character
// whole; a final backslash counts as a separator only after a single-byte character.
std::string join_path(std::string dir, const std::string& file) {
    for (char& c : dir)
        if (c == kDirSeparator) c = '/';
    const bool ends_with_separator =
        !dir.empty() &&
        (dir.back() == '/' ||
         (dir.back() == '\\' &&
          (dir.size() < 2 || static_cast<unsigned char>(dir[dir.size() - 2]) < 0x80)));
    if (!dir.empty() && !file.empty() && !ends_with_separator) dir += '/';
    dir += file;
    return dir;
}

// Level 0, the layout the old DOS archivers wrote. False ends the listing.
bool list_level0(CatalogWriter& out, std::string_view prefix, ArchiveStream& in,
                 const unsigned char* base, bool directory) {
    std::uint8_t n = in.u8();
    std::string name(n, '\0');
    if (!in.read_exact(name.data(), n)) return false;
    catalog_member(out, prefix, directory, name);
    // From the end of the name: the rest of the base header (which ends at h + 2, the name at
    // 22 + n) and then the compressed data.
    std::int64_t rest = std::int64_t(base[0]) + le32(base + kCompressedSize) - n - kLevel0NameEnd;
    if (rest < 0) return false;
    return in.skip(std::uint64_t(rest));
}

bool list_level1(CatalogWriter& out, std::string_view prefix, ArchiveStream& in,
                 const unsigned char* base, bool directory) {
    std::uint8_t n = in.u8();
    std::string name(n, '\0');
    if (!in.read_exact(name.data(), n)) return false;
    // After the name, up to h + 2: CRC16 and OS id, then the first extended header size.
    std::int64_t before_size = std::int64_t(base[0]) - n - kLevel0NameEnd - 2;
    if (before_size < 0 || !in.skip(std::uint64_t(before_size))) return false;
    ExtendedNames names;
    if (!read_extended_headers(in, in.u16(), names)) return false;
    catalog_member(out, prefix, directory,
                   join_path(names.dir, names.has_file ? names.file : name));
    // The "compressed size" of level 1 counts the extended headers too.
    std::uint64_t skip_size = le32(base + kCompressedSize);
    if (names.bytes > skip_size) return false;
    return in.skip(skip_size - names.bytes);
}

bool list_level2(CatalogWriter& out, std::string_view prefix, ArchiveStream& in,
                 const unsigned char* base, bool directory, std::uint64_t start) {
    std::uint64_t total = std::uint64_t(base[0]) | (std::uint64_t(base[1]) << 8);
    if (!in.skip(3)) return false; // CRC16 and OS id
    ExtendedNames names;
    if (!read_extended_headers(in, in.u16(), names)) return false;
    const std::uint64_t chain_end = kLevel2FixedBytes + names.bytes;
    if (chain_end > total + kLevel2SizeSlack) return false;
    catalog_member(out, prefix, directory, join_path(names.dir, names.file));
    // The data starts at the total header size (writers may pad the header by a byte), or right
    // after the chain when the total falls short of it.
    std::uint64_t at = in.tell() - start;
    return in.skip((total > at ? total - at : 0) + le32(base + kCompressedSize));
}

bool list_level3(CatalogWriter& out, std::string_view prefix, ArchiveStream& in,
                 const unsigned char* base, bool directory, std::uint64_t start) {
    if ((base[0] | (base[1] << 8)) != kLevel3WordSize) return false;
    if (!in.skip(3)) return false; // CRC16 and OS id
    const std::uint64_t total = in.u32();
    ExtendedNames names;
    if (!read_extended_headers(in, in.u32(), names, true)) return false;
    if (kLevel3FixedBytes + names.bytes > total) return false;
    catalog_member(out, prefix, directory, join_path(names.dir, names.file));
    std::uint64_t at = in.tell() - start;
    return in.skip(total - at + le32(base + kCompressedSize));
}

} // namespace

void ListLzhArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in) {
    progress_show_path(prefix);
    for (;;) {
        progress_pump();
        std::uint64_t start = in.tell();
        unsigned char base[kCommonBytes] = {};
        // A zero first byte is the byte that closes the archive, or the end of the file.
        base[0] = in.u8();
        if (base[0] == 0) return;
        if (!in.read_exact(base + 1, kCommonBytes - 1)) return;
        bool directory = base[kMethodChar] == 'd';
        bool more = false;
        switch (base[kLevel]) {
        case 0:
            more = list_level0(out, prefix, in, base, directory);
            break;
        case 1:
            more = list_level1(out, prefix, in, base, directory);
            break;
        case 2:
            more = list_level2(out, prefix, in, base, directory, start);
            break;
        case 3:
            more = list_level3(out, prefix, in, base, directory, start);
            break;
        default:
            return; // unknown levels: no layout to read them by
        }
        if (!more) return;
    }
}

} // namespace qv
