// Quillvane tests: hand-built RAR 1.5-4 and RAR 5 archives (no free tool writes RAR), built
// field by field from the published format descriptions, with valid header CRCs, so that lsar
// and 7zz accept them too. rar_test.cpp lists them; write_rar_fixtures.cpp writes the same bytes
// under tests/fixtures/archive/rar/ (see make.sh there) for the fuzz seeds and for checking by
// hand, and the test checks that the committed files are still these bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lister_support.h"

namespace qv::test::rar {

using Lines = std::vector<std::string>;
constexpr std::string_view kPrefix = "C:\\x\\pack.rar\\";

inline Lines prefixed(const Lines& paths) {
    return test::prefixed(kPrefix, paths);
}

inline std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

inline std::string le16(std::uint16_t v) {
    return {char(v & 0xFF), char(v >> 8)};
}
inline std::string le32(std::uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

// ---- RAR 1.5 to 4 -------------------------------------------------------------------------

inline const std::string kMarker4("Rar!\x1A\x07\x00", 7);

constexpr std::uint8_t kArchive = 0x73, kFile = 0x74, kOldComment = 0x75, kOldExtra = 0x76,
                       kOldSub = 0x77, kRecovery = 0x78, kService = 0x7A, kEnd = 0x7B;
constexpr std::uint16_t kLong = 0x8000, kSplitBefore = 0x0001, kSplitAfter = 0x0002,
                        kLarge = 0x0100, kUnicode = 0x0200, kDirectory = 0x00E0;
constexpr std::uint16_t kVolume = 0x0001, kFirstVolume = 0x0100, kEncryptedHeaders = 0x0080;
constexpr std::uint16_t kNextVolume = 0x0001; // end block: another volume follows

// A block: CRC16 (2) | type (1) | flags (2) | header size (2) | fields; then its data. The
// CRC is the low half of the CRC32 of the header from the type on.
inline std::string block4(std::uint8_t type, std::uint16_t flags, std::string_view fields,
                          std::string_view data = "") {
    std::string h = char(type) + le16(flags) + le16(std::uint16_t(7 + fields.size()));
    h += fields;
    return le16(std::uint16_t(crc32(h))) + h + std::string(data);
}

// Archive header: flags | reserved (2) | reserved (4).
inline std::string archive4(std::uint16_t flags) {
    return block4(kArchive, flags, std::string(6, '\0'));
}

struct File4 {
    std::uint16_t flags = kLong;
    std::string name{};         // the name field as stored
    std::string data{};         // packed data in this block (stored: the file's bytes)
    std::uint32_t unpacked = 0; // 0: the data's size
    std::uint32_t high_packed = 0;
    std::uint8_t type = kFile;
};

// File block fields: packed size (4) | unpacked size (4) | host OS 2 = Win32 | file CRC32 |
// DOS time (4) | version 29 | method 0x30 = stored | name size (2) | attributes (4) |
// [high packed, high unpacked size (4 + 4) when 0x0100] | name field.
inline std::string file4(const File4& f) {
    std::string fields = le32(f.type == kFile && f.high_packed ? 0 : std::uint32_t(f.data.size()));
    fields += le32(f.unpacked ? f.unpacked : std::uint32_t(f.data.size()));
    fields += char(2);
    fields += le32(crc32(f.data));
    fields += le32(0x58231A40); // 2024-01-02 03:04:00
    fields += char(29);
    fields += char(0x30);
    fields += le16(std::uint16_t(f.name.size()));
    bool folder = (f.flags & kDirectory) == kDirectory && f.type == kFile;
    fields += le32(f.type == kService ? 0 : folder ? 0x10 : 0x20);
    if (f.flags & kLarge) fields += le32(f.high_packed) + le32(0);
    fields += f.name;
    return block4(f.type, f.flags, fields, f.data);
}

inline std::string end4(std::uint16_t flags = 0) {
    return block4(kEnd, flags, "");
}

// "Ωx日本.txt" with the legacy name "?x??.txt": a NUL, then the compact Unicode form: high
// byte 0x03; flag byte 0x4A = 01 00 10 10: Ω as low byte A9 with the high byte, x as a low byte
// alone, 日 and 本 as two bytes each; flag byte 0xC0 = 11: a run of 2 + 2 characters ".txt"
// copied from the legacy name.
inline const std::string kUnicodeField("?x??.txt\0\x03\x4A\xA9\x78\xE5\x65\x2C\x67\xC0\x02", 19);

inline std::string rar4_tree() {
    return kMarker4 + archive4(0) +
           // An archive comment before the files, as RAR 3 writes it: a service block "CMT"
           // whose data (ADD_SIZE) follows its header.
           file4({.name = "CMT", .data = "Archive comment\n", .type = kService}) +
           file4({.flags = kLong | kDirectory, .name = "docs"}) +
           file4({.name = "docs\\a.txt", .data = "hello\n"}) +
           file4({.flags = kLong | kDirectory, .name = "docs\\sub"}) +
           file4({.name = "docs\\sub\\b.txt", .data = "world\n"}) +
           file4({.flags = kLong | kUnicode, .name = kUnicodeField, .data = "u\n"}) +
           // The large-file flag moves the name 8 bytes on.
           file4({.flags = kLong | kLarge, .name = "big.bin", .data = "big\n"}) + end4();
}

// Old-style numbered volumes vol.rar, vol.r00: big.bin runs from the first into the second.
inline std::string rar4_volume1() {
    return kMarker4 + archive4(kVolume | kFirstVolume) +
           file4({.name = "readme.txt", .data = "r\n"}) +
           file4({.flags = kLong | kSplitAfter,
                  .name = "big.bin",
                  .data = "first half ",
                  .unpacked = 23}) +
           end4(kNextVolume);
}

inline std::string rar4_volume2() {
    return kMarker4 + archive4(kVolume) +
           file4({.flags = kLong | kSplitBefore,
                  .name = "big.bin",
                  .data = "second half\n",
                  .unpacked = 23}) +
           file4({.name = "docs\\c.txt", .data = "c\n"}) + end4();
}

// ---- RAR 5 --------------------------------------------------------------------------------

inline const std::string kMarker5("Rar!\x1A\x07\x01\x00", 8);

inline std::string vint(std::uint64_t v) {
    std::string s;
    do {
        unsigned char b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        s += char(b);
    } while (v);
    return s;
}

constexpr std::uint64_t kMain5 = 1, kFile5 = 2, kService5 = 3, kEncryption5 = 4, kEnd5 = 5;
constexpr std::uint64_t kContinuedFrom5 = 0x0008, kContinuesIn5 = 0x0010; // header flags
constexpr std::uint64_t kDirectory5 = 0x1, kTime5 = 0x2, kCrc5 = 0x4;     // file flags

// A header: CRC32 (4) | header size (vint) | type (vint) | flags (vint; 0x1 extra area,
// 0x2 data area) | [extra area size] | [data size] | fields | extra area; then the data.
inline std::string header5(std::uint64_t type, std::uint64_t flags, std::string_view fields,
                           std::string_view extra = "", std::string_view data = "",
                           bool data_area = false) {
    if (!extra.empty()) flags |= 0x1;
    if (data_area || !data.empty()) flags |= 0x2;
    std::string body = vint(type) + vint(flags);
    if (flags & 0x1) body += vint(extra.size());
    if (flags & 0x2) body += vint(data.size());
    body += fields;
    body += extra;
    std::string sized = vint(body.size()) + body;
    return le32(crc32(sized)) + sized + std::string(data);
}

struct File5 {
    std::string name{};
    std::string data{};
    std::uint64_t file_flags = kCrc5;
    std::uint64_t header_flags = 0;
    std::uint64_t unpacked = 0; // 0: the data's size
    std::string extra{};
    std::uint64_t type = kFile5;
};

// File and service header fields: file flags | unpacked size | attributes | [mtime (4)] |
// [data CRC32 (4)] | compression 0 = stored | host OS 1 = Unix | name length | name.
inline std::string file5(const File5& f) {
    bool folder = f.file_flags & kDirectory5;
    std::string fields = vint(f.file_flags) + vint(f.unpacked ? f.unpacked : f.data.size());
    fields += vint(f.type == kService5 ? 0 : folder ? 040755 : 0100644);
    if (f.file_flags & kTime5) fields += le32(1704164645);
    if (f.file_flags & kCrc5) fields += le32(crc32(f.data));
    fields += vint(0) + vint(1) + vint(f.name.size()) + f.name;
    return header5(f.type, f.header_flags, fields, f.extra, f.data, !folder);
}

// Main header: archive flags (0x1 volume, 0x2 volume number present) | [volume number].
inline std::string main5(std::uint64_t flags = 0, std::uint64_t volume = 0) {
    return header5(kMain5, 0, vint(flags) + (flags & 0x2 ? vint(volume) : ""));
}
// End header: end flags (0x1 another volume follows).
inline std::string end5(std::uint64_t flags = 0) {
    return header5(kEnd5, 0, vint(flags));
}

inline std::string rar5_tree() {
    // Extra area record: size 6 | type 3 = file time | flags 0x3 = Unix time, mtime | mtime.
    std::string time_record = vint(6) + vint(3) + vint(0x3) + le32(1704164645);
    return kMarker5 + main5() +
           file5({.name = "CMT", .data = "Archive comment\n", .type = kService5}) +
           file5({.name = "docs", .file_flags = kDirectory5}) +
           file5({.name = "docs/a.txt",
                  .data = "hello\n",
                  .file_flags = kCrc5 | kTime5,
                  .extra = time_record}) +
           file5({.name = "docs/sub", .file_flags = kDirectory5}) +
           file5({.name = "docs/sub/b.txt", .data = "world\n"}) +
           file5({.name = "naïve €.txt", .data = "n\n"}) +
           // Quick-open data, which RAR 5 places after the files it repeats.
           file5({.name = "QO",
                  .data = std::string(12, '\x5A'),
                  .file_flags = 0,
                  .type = kService5}) +
           end5();
}

inline std::string rar5_volume1() {
    return kMarker5 + main5(0x1) + file5({.name = "readme.txt", .data = "r\n"}) +
           file5({.name = "big.bin",
                  .data = "first half ",
                  .file_flags = 0,
                  .header_flags = kContinuesIn5,
                  .unpacked = 23}) +
           end5(0x1);
}

inline std::string rar5_volume2() {
    return kMarker5 + main5(0x3, 1) +
           file5({.name = "big.bin",
                  .data = "second half\n",
                  .header_flags = kContinuedFrom5,
                  .unpacked = 23}) +
           file5({.name = "docs/c.txt", .data = "c\n"}) + end5();
}

// Encryption header: version 0 | flags 0x1 = password check | KDF count 15 | salt (16) |
// check value (12); everything after it is encrypted.
inline std::string rar5_encrypted() {
    std::string fields =
        vint(0) + vint(0x1) + char(15) + std::string(16, '\x11') + std::string(12, '\x22');
    std::string scrambled;
    for (int i = 0; i < 96; ++i)
        scrambled += char((i * 73 + 41) & 0xFF);
    return kMarker5 + header5(kEncryption5, 0, fields) + scrambled;
}

struct RarFixture {
    const char* file;
    std::string bytes;
    Lines expected;
};

inline std::vector<RarFixture> rar_fixtures() {
    return {
        {"rar4_tree.rar", rar4_tree(),
         prefixed({"docs\\", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\b.txt", "Ωx日本.txt",
                   "big.bin"})},
        {"vol.rar", rar4_volume1(), prefixed({"readme.txt", "big.bin"})},
        {"vol.r00", rar4_volume2(), prefixed({"big.bin", "docs\\", "docs\\c.txt"})},
        {"rar5_tree.rar", rar5_tree(),
         prefixed({"docs\\", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\b.txt", "naïve €.txt"})},
        {"vol5.part1.rar", rar5_volume1(), prefixed({"readme.txt", "big.bin"})},
        {"vol5.part2.rar", rar5_volume2(), prefixed({"big.bin", "docs\\", "docs\\c.txt"})},
        {"rar5_encrypted.rar", rar5_encrypted(), {}},
    };
}

} // namespace qv::test::rar
