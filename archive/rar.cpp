// Quillvane: the RAR lister (RAR 1.5 to 4 blocks here, RAR 5 in rar5.cpp) and the volume probe.
//
// Marker block: "Rar!" 0x1A 0x07 0x00 (RAR 1.5-4) or "Rar!" 0x1A 0x07 0x01 0x00 (RAR 5).
// RAR 1.5-4 block, offsets from its first byte, little-endian:
//
//   off len  field                                   use
//   0   2    header CRC                              skipped
//   2   1    block type                              0x73 archive, 0x74 file, 0x7A service,
//                                                    0x75-0x79 old blocks, 0x7B end
//   3   2    block flags                             0x8000: ADD_SIZE follows
//   5   2    header size, these 7 bytes included     the block header is read whole
//   7   4    ADD_SIZE (flags 0x8000): data after the header   skipped
// Archive header (0x73): flag 0x0080 = every later header is encrypted.
// File block (0x74; a service block 0x7A has the same layout):
//   7   4    packed size (low 32 bits)               skipped after the header
//   11  4    unpacked size                           skipped
//   15  1    host system, 16 4 file CRC, 20 4 time, 24 1 version, 25 1 method   skipped
//   26  2    name size                               the name field's length
//   28  4    attributes                              skipped
//   32  8    flags 0x0100: high 32 bits of packed and unpacked size
//   32/40    name field, whole; flags 0x0200: legacy name, NUL, compact Unicode form;
//            otherwise the name in the writer's code page
//   flags & 0xE0 == 0xE0: a directory entry.
#include "archive/rar.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "archive/emitter.h"
#include "archive/listers.h"
#include "archive/member_name.h"
#include "archive/progress.h"

namespace qv {

namespace {

constexpr unsigned char kMarker4[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr unsigned char kMarker5[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};

constexpr std::size_t kBlockBase = 7;
constexpr std::size_t kAddSizeEnd = 11; // the ADD_SIZE field ends here
constexpr std::size_t kNameAt = 32;
constexpr std::size_t kNameAtLarge = 40; // after HIGH_PACK_SIZE and HIGH_UNP_SIZE
constexpr std::size_t kPackedSize = 7;
constexpr std::size_t kHighPackedSize = 32;
constexpr std::size_t kNameSize = 26;
// UTF-16 units decoded from the compact Unicode form, at most: as many as a name field of the
// largest header has bytes. A run of 2 bytes may claim 129 characters.
constexpr std::size_t kMaxNameChars = 0xFFFF;

constexpr unsigned char kTypeMarker = 0x72;
constexpr unsigned char kTypeArchive = 0x73;
constexpr unsigned char kTypeFile = 0x74;
constexpr unsigned char kTypeService = 0x7A;
constexpr unsigned char kTypeEnd = 0x7B;

constexpr std::uint16_t kLongBlock = 0x8000;
constexpr std::uint16_t kArchiveEncryptedHeaders = 0x0080;
constexpr std::uint16_t kFileLarge = 0x0100;
constexpr std::uint16_t kFileUnicode = 0x0200;
constexpr std::uint16_t kDirectoryBits = 0x00E0;

std::uint16_t le16(const unsigned char* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string utf16_to_utf8(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        append_utf8(out, c);
    }
    return out;
}

// Catalogues one file block whose whole header is in `header`; sets `data` to its packed
// size. False when the header cannot hold the fields it declares.
bool catalog_file_block(CatalogWriter& out, std::string_view prefix, const std::string& header,
                        std::uint16_t flags, std::uint64_t& data) {
    const auto* h = reinterpret_cast<const unsigned char*>(header.data());
    std::size_t name_at = (flags & kFileLarge) ? kNameAtLarge : kNameAt;
    if (header.size() < name_at) return false;
    std::size_t name_size = le16(h + kNameSize);
    if (name_at + name_size > header.size()) return false;
    data = le32(h + kPackedSize);
    if (flags & kFileLarge) data |= std::uint64_t(le32(h + kHighPackedSize)) << 32;

    std::string_view field(header.data() + name_at, name_size);
    // Without the Unicode flag the name is in the writer's code page: decoded first (the whole
    // field, whose last character tells a folder name), split into folders only then.
    std::string name = (flags & kFileUnicode) ? rar_unicode_name(field) : legacy_member_name(field);
    SlashesToBackslashes(name.data(), name.size());
    std::string_view path = member_path_of(name.data(), name.size());
    EmitImpliedFolders(out, prefix, path);
    bool directory = (flags & kDirectoryBits) == kDirectoryBits;
    if (!directory && !name.empty() && name.back() != '\\' && !path.empty())
        WriteMemberLine(out, prefix, path);
    return true;
}

void list_rar4_blocks(CatalogWriter& out, std::string_view prefix, ArchiveStream& in) {
    std::string header;
    for (;;) {
        progress_pump();
        unsigned char base[kBlockBase];
        if (!in.read_exact(base, kBlockBase)) return;
        unsigned char type = base[2];
        std::uint16_t flags = le16(base + 3);
        std::uint16_t size = le16(base + 5);
        // Outside the known types (0 included, which is what a read at the end gives) the
        // bytes are no RAR block; the end-of-archive block ends the listing too.
        if (type < kTypeMarker || type >= kTypeEnd) return;
        if (size < kBlockBase) return;
        header.assign(reinterpret_cast<const char*>(base), kBlockBase);
        header.resize(size);
        if (!in.read_exact(header.data() + kBlockBase, size - kBlockBase)) return;
        const auto* h = reinterpret_cast<const unsigned char*>(header.data());

        std::uint64_t data = 0;
        if (type == kTypeFile) {
            if (!catalog_file_block(out, prefix, header, flags, data)) return;
        } else if (type == kTypeArchive && (flags & kArchiveEncryptedHeaders)) {
            return; // every later header is encrypted: nothing can be listed
        } else if (flags & kLongBlock) {
            // Comments, recovery records, service blocks (CMT, RR, QO ...) and old sub-blocks
            // carry their data after the header.
            if (size < kAddSizeEnd) return;
            data = le32(h + kPackedSize);
            if (type == kTypeService && (flags & kFileLarge) && size >= kHighPackedSize + 4)
                data |= std::uint64_t(le32(h + kHighPackedSize)) << 32;
        }
        if (!in.skip(data)) return;
    }
}

} // namespace

RarMarker rar_marker_of(std::string_view head) {
    if (head.size() >= sizeof kMarker4 && std::memcmp(head.data(), kMarker4, sizeof kMarker4) == 0)
        return RarMarker::rar4;
    if (head.size() >= sizeof kMarker5 && std::memcmp(head.data(), kMarker5, sizeof kMarker5) == 0)
        return RarMarker::rar5;
    return RarMarker::none;
}

std::string rar_unicode_name(std::string_view field) {
    std::size_t nul = field.find('\0');
    // Without a NUL the field holds the name in UTF-8; a writer that got that wrong stored it in
    // its code page.
    if (nul == std::string_view::npos) return legacy_member_name(field);
    std::string_view legacy = field.substr(0, nul);
    const auto* enc = reinterpret_cast<const unsigned char*>(field.data()) + nul + 1;
    std::size_t size = field.size() - nul - 1;
    auto legacy_at = [&](std::size_t i) -> unsigned char {
        return i < legacy.size() ? static_cast<unsigned char>(legacy[i]) : 0;
    };

    std::vector<std::uint16_t> units;
    if (size > 0) {
        std::uint16_t high = std::uint16_t(enc[0] << 8);
        std::size_t pos = 1;
        unsigned flags = 0;
        int flag_bits = 0;
        while (pos < size && units.size() < kMaxNameChars) {
            if (flag_bits == 0) {
                flags = enc[pos++];
                flag_bits = 8;
                if (pos >= size) break;
            }
            switch ((flags >> 6) & 3) {
            case 0: // low byte, high byte zero
                units.push_back(enc[pos++]);
                break;
            case 1: // low byte with the common high byte
                units.push_back(std::uint16_t(high | enc[pos++]));
                break;
            case 2: // both bytes
                if (pos + 1 >= size) {
                    pos = size;
                    break;
                }
                units.push_back(std::uint16_t(enc[pos] | (enc[pos + 1] << 8)));
                pos += 2;
                break;
            default: { // a run taken from the legacy name, optionally corrected
                unsigned length = enc[pos++];
                if (length & 0x80) {
                    if (pos >= size) break;
                    unsigned char correction = enc[pos++];
                    for (length = (length & 0x7F) + 2; length > 0 && units.size() < kMaxNameChars;
                         --length)
                        units.push_back(
                            std::uint16_t(high | ((legacy_at(units.size()) + correction) & 0xFF)));
                } else {
                    for (length += 2; length > 0 && units.size() < kMaxNameChars; --length)
                        units.push_back(legacy_at(units.size()));
                }
                break;
            }
            }
            flags = (flags << 2) & 0xFF;
            flag_bits -= 2;
        }
    }
    for (std::size_t i = 0; i < units.size(); ++i)
        if (units[i] == 0) units.resize(i);
    if (units.empty()) return legacy_member_name(legacy);
    return utf16_to_utf8(units);
}

void ListRarArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in) {
    progress_show_path(prefix);
    char head[sizeof kMarker5];
    if (!in.read_exact(head, sizeof kMarker4)) return;
    switch (rar_marker_of(std::string_view(head, sizeof kMarker4))) {
    case RarMarker::rar4:
        list_rar4_blocks(out, prefix, in);
        return;
    default:
        break;
    }
    // The RAR 5 marker is one byte longer.
    if (!in.read_exact(head + sizeof kMarker4, 1)) return;
    if (rar_marker_of(std::string_view(head, sizeof kMarker5)) == RarMarker::rar5)
        list_rar5_headers(out, prefix, in);
}

bool IsRarVolume(const char* path) {
    return rar_marker_of(read_file_head(path, sizeof kMarker5)) != RarMarker::none;
}

} // namespace qv
