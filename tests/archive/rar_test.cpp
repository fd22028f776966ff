// Quillvane tests: the RAR lister on hand-built RAR 1.5-4 and RAR 5 archives (no free tool
// writes RAR), and the RAR volume probe.
//
// The archives below are built field by field from the published format descriptions, with
// valid header CRCs, so that lsar and 7zz accept them too. The same bytes are committed under
// tests/fixtures/archive/rar/ (written by this program, see make.sh there) for the fuzz seeds
// and for checking by hand.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "archive/emitter.h"
#include "archive/listers.h"
#include "archive/progress.h"
#include "archive/rar.h"
#include "lister_support.h"
#include "support/test_files.h"

namespace qv {
namespace {

using Lines = std::vector<std::string>;
constexpr std::string_view kPrefix = "C:\\x\\pack.rar\\";

Lines list(std::string_view bytes) {
    return test::run_on_bytes(ListRarArchive, kPrefix, bytes).lines;
}

Lines prefixed(const Lines& paths) {
    return test::prefixed(kPrefix, paths);
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

std::string le16(std::uint16_t v) {
    return {char(v & 0xFF), char(v >> 8)};
}
std::string le32(std::uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

// ---- RAR 1.5 to 4 -------------------------------------------------------------------------

const std::string kMarker4("Rar!\x1A\x07\x00", 7);

constexpr std::uint8_t kArchive = 0x73, kFile = 0x74, kOldComment = 0x75, kOldExtra = 0x76,
                       kOldSub = 0x77, kRecovery = 0x78, kService = 0x7A, kEnd = 0x7B;
constexpr std::uint16_t kLong = 0x8000, kSplitBefore = 0x0001, kSplitAfter = 0x0002,
                        kLarge = 0x0100, kUnicode = 0x0200, kDirectory = 0x00E0;
constexpr std::uint16_t kVolume = 0x0001, kFirstVolume = 0x0100, kEncryptedHeaders = 0x0080;
constexpr std::uint16_t kNextVolume = 0x0001; // end block: another volume follows

// A block: CRC16 (2) | type (1) | flags (2) | header size (2) | fields; then its data. The
// CRC is the low half of the CRC32 of the header from the type on.
std::string block4(std::uint8_t type, std::uint16_t flags, std::string_view fields,
                   std::string_view data = "") {
    std::string h = char(type) + le16(flags) + le16(std::uint16_t(7 + fields.size()));
    h += fields;
    return le16(std::uint16_t(crc32(h))) + h + std::string(data);
}

// Archive header: flags | reserved (2) | reserved (4).
std::string archive4(std::uint16_t flags) {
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
std::string file4(const File4& f) {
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

std::string end4(std::uint16_t flags = 0) {
    return block4(kEnd, flags, "");
}

// "Ωx日本.txt" with the legacy name "?x??.txt": a NUL, then the compact Unicode form: high
// byte 0x03; flag byte 0x4A = 01 00 10 10: Ω as low byte A9 with the high byte, x as a low byte
// alone, 日 and 本 as two bytes each; flag byte 0xC0 = 11: a run of 2 + 2 characters ".txt"
// copied from the legacy name.
const std::string kUnicodeField("?x??.txt\0\x03\x4A\xA9\x78\xE5\x65\x2C\x67\xC0\x02", 19);

std::string rar4_tree() {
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
std::string rar4_volume1() {
    return kMarker4 + archive4(kVolume | kFirstVolume) +
           file4({.name = "readme.txt", .data = "r\n"}) +
           file4({.flags = kLong | kSplitAfter,
                  .name = "big.bin",
                  .data = "first half ",
                  .unpacked = 23}) +
           end4(kNextVolume);
}

std::string rar4_volume2() {
    return kMarker4 + archive4(kVolume) +
           file4({.flags = kLong | kSplitBefore,
                  .name = "big.bin",
                  .data = "second half\n",
                  .unpacked = 23}) +
           file4({.name = "docs\\c.txt", .data = "c\n"}) + end4();
}

// ---- RAR 5 --------------------------------------------------------------------------------

const std::string kMarker5("Rar!\x1A\x07\x01\x00", 8);

std::string vint(std::uint64_t v) {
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
std::string header5(std::uint64_t type, std::uint64_t flags, std::string_view fields,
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
std::string file5(const File5& f) {
    bool folder = f.file_flags & kDirectory5;
    std::string fields = vint(f.file_flags) + vint(f.unpacked ? f.unpacked : f.data.size());
    fields += vint(f.type == kService5 ? 0 : folder ? 040755 : 0100644);
    if (f.file_flags & kTime5) fields += le32(1704164645);
    if (f.file_flags & kCrc5) fields += le32(crc32(f.data));
    fields += vint(0) + vint(1) + vint(f.name.size()) + f.name;
    return header5(f.type, f.header_flags, fields, f.extra, f.data, !folder);
}

// Main header: archive flags (0x1 volume, 0x2 volume number present) | [volume number].
std::string main5(std::uint64_t flags = 0, std::uint64_t volume = 0) {
    return header5(kMain5, 0, vint(flags) + (flags & 0x2 ? vint(volume) : ""));
}
// End header: end flags (0x1 another volume follows).
std::string end5(std::uint64_t flags = 0) {
    return header5(kEnd5, 0, vint(flags));
}

std::string rar5_tree() {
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

std::string rar5_volume1() {
    return kMarker5 + main5(0x1) + file5({.name = "readme.txt", .data = "r\n"}) +
           file5({.name = "big.bin",
                  .data = "first half ",
                  .file_flags = 0,
                  .header_flags = kContinuesIn5,
                  .unpacked = 23}) +
           end5(0x1);
}

std::string rar5_volume2() {
    return kMarker5 + main5(0x3, 1) +
           file5({.name = "big.bin",
                  .data = "second half\n",
                  .header_flags = kContinuedFrom5,
                  .unpacked = 23}) +
           file5({.name = "docs/c.txt", .data = "c\n"}) + end5();
}

// Encryption header: version 0 | flags 0x1 = password check | KDF count 15 | salt (16) |
// check value (12); everything after it is encrypted.
std::string rar5_encrypted() {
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

std::vector<RarFixture> rar_fixtures() {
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

TEST(RarLister, ListsHandBuiltArchivesOfBothGenerations) {
    for (const auto& f : rar_fixtures()) {
        SCOPED_TRACE(f.file);
        EXPECT_EQ(list(f.bytes), f.expected);
    }
}

// With QV_WRITE_RAR_FIXTURES=<folder> the fixtures are written there (make.sh does this);
// otherwise the committed files must be exactly the bytes built here.
TEST(RarLister, CommittedFixturesAreTheseBytes) {
    const char* out_dir = std::getenv("QV_WRITE_RAR_FIXTURES");
    for (const auto& f : rar_fixtures()) {
        SCOPED_TRACE(f.file);
        if (out_dir) {
            test::write_file(std::string(out_dir) + "/" + f.file, f.bytes);
        } else {
            EXPECT_EQ(test::read_file(test::fixture(std::string("archive/rar/") + f.file)),
                      f.bytes);
        }
    }
}

struct RarCase {
    const char* what;
    std::string archive;
    Lines expected;
};

TEST(RarLister, Rar4Blocks) {
    const std::string after = file4({.name = "after.txt", .data = "a"});
    const std::string name1030(1030, 'n');
    const RarCase cases[] = {
        {"old comment block and recovery record before the files",
         kMarker4 + archive4(0) +
             block4(kOldComment, 0, le16(5) + char(15) + char(0x30) + le16(0) + "hello") +
             block4(kRecovery, kLong, le32(9) + std::string(8, '\0'), "recovery!") + after + end4(),
         prefixed({"after.txt"})},
        {"old blocks 0x76 and 0x77 are skipped by their header size",
         kMarker4 + archive4(0) + block4(kOldExtra, 0, "four") + block4(kOldSub, 0, "xy") + after,
         prefixed({"after.txt"})},
        {"an old sub-block with data",
         kMarker4 + archive4(0) + block4(kOldSub, kLong, le32(5) + "ab", "12345") + after,
         prefixed({"after.txt"})},
        {"the end block ends the listing", kMarker4 + archive4(0) + end4() + after, {}},
        {"a type outside the table ends the listing",
         kMarker4 + archive4(0) + block4(0x10, 0, "") + after,
         {}},
        {"encrypted headers list nothing", kMarker4 + archive4(kEncryptedHeaders) + after, {}},
        {"a header size below 7 ends the listing",
         kMarker4 + archive4(0) + std::string("\0\0\x74\0\x80\x03\0", 7) + after,
         {}},
        {"a file block too short for its fields ends the listing",
         kMarker4 + archive4(0) + block4(kFile, kLong, std::string(10, '\0')) + after,
         {}},
        {"a name field longer than its header ends the listing",
         [&] {
             std::string b = file4({.name = "abc"});
             b[26] = 40; // the name size
             return kMarker4 + archive4(0) + b + after;
         }(),
         {}},
        {"a name of 1,030 bytes is kept whole, and the next block is found",
         kMarker4 + archive4(0) + file4({.name = name1030}) + after,
         prefixed({name1030, "after.txt"})},
        {"a second form after a NUL without the Unicode flag",
         kMarker4 + file4({.name = std::string("a.txt\0\x01\x02", 8)}), prefixed({"a.txt"})},
        {"the backslash test looks at the whole name field",
         kMarker4 + file4({.name = std::string("d\\x\0junk\\", 9)}) + after,
         prefixed({"d\\", "after.txt"})},
        {"the Unicode flag on a name without a NUL: UTF-8",
         kMarker4 + file4({.flags = kLong | kUnicode, .name = "naïve.txt"}),
         prefixed({"naïve.txt"})},
        // Skipping only the low 32 bits would find the next block right after the header.
        {"a large file's high packed size is skipped",
         kMarker4 + file4({.flags = kLong | kLarge, .name = "huge.bin", .high_packed = 1}) + after,
         prefixed({"huge.bin"})},
        {"the marker alone", kMarker4, {}},
        {"not a RAR archive", std::string("PK\x03\x04 and so on", 15), {}},
        {"an empty file", std::string(), {}},
        {"an empty name writes nothing", kMarker4 + file4({.name = ""}) + after,
         prefixed({"after.txt"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list(c.archive), c.expected);
    }
}

struct NameRow {
    const char* what;
    const char* locale;
    std::string archive;
    Lines expected;
};

// Names without the Unicode flag are in the writer's code page (RAR for DOS, WinRAR before
// 3.0 and for names its code page holds).
TEST(RarLister, LegacyNamesAreDecodedBeforeTheyAreSplit) {
    const NameRow rows[] = {
        {"CP437 under C", "C", kMarker4 + file4({.name = "K\x81" "che\\caf\x82.txt"}),
         prefixed({"Küche\\", "Küche\\café.txt"})},
        {"CP866 under ru_RU", "ru_RU.UTF-8", kMarker4 + file4({.name = "\x8F\xE0\xA8.txt"}),
         prefixed({"При.txt"})},
        // 表 is 0x95 0x5C: the name's last byte is no separator, so it is a file.
        {"CP932 under ja_JP: a 0x5C second byte", "ja_JP.UTF-8",
         kMarker4 + file4({.name = "\x83\x5C\\\x95\x5C"}), prefixed({"ソ\\", "ソ\\表"})},
        {"UTF-8 stays as stored", "ja_JP.UTF-8", kMarker4 + file4({.name = "naïve.txt"}),
         prefixed({"naïve.txt"})},
        {"the Unicode flag with an empty Unicode form: the legacy name decoded", "C",
         kMarker4 + file4({.flags = kLong | kUnicode, .name = std::string("caf\x82.txt\0", 9)}),
         prefixed({"café.txt"})},
    };
    for (const NameRow& row : rows) {
        SCOPED_TRACE(row.what);
        test::NameLocale locale(row.locale);
        EXPECT_EQ(list(row.archive), row.expected);
    }
}

// Only all three bits 0xE0 make a folder; the seven other combinations are files.
TEST(RarLister, FolderTestNeedsAllThreeBits) {
    for (std::uint16_t bits = 0; bits <= 0xE0; bits += 0x20) {
        SCOPED_TRACE(bits);
        Lines expected = bits == 0xE0 ? prefixed({"docs\\"}) : prefixed({"docs\\", "docs\\sub"});
        EXPECT_EQ(
            list(kMarker4 + file4({.flags = std::uint16_t(kLong | bits), .name = "docs\\sub"})),
            expected);
    }
}

TEST(RarLister, Rar5Headers) {
    const std::string after = file5({.name = "after.txt", .data = "a"});
    const std::string long_name = std::string(1022, 'a') + "é.txt";
    const RarCase cases[] = {
        {"service headers are skipped with their data",
         kMarker5 + main5() + file5({.name = "RR", .data = "recovery data", .type = kService5}) +
             after + end5(),
         prefixed({"after.txt"})},
        {"an unknown header type is skipped",
         kMarker5 + main5() + header5(9, 0, "xyz", "", "data") + after, prefixed({"after.txt"})},
        {"the end header ends the listing", kMarker5 + main5() + end5() + after, {}},
        {"an encryption header ends the listing", rar5_encrypted() + after, {}},
        {"a header size of zero ends the listing",
         kMarker5 + std::string(4, '\0') + '\0' + after,
         {}},
        {"a header size beyond the file ends the listing",
         kMarker5 + std::string(4, '\0') + vint(100000) + after,
         {}},
        {"a vint of more than ten bytes ends the listing",
         kMarker5 + std::string(4, '\0') + std::string(11, '\x80') + '\x01' + after,
         {}},
        {"a name length beyond the header ends the listing",
         kMarker5 +
             header5(kFile5, 0,
                     vint(0) + vint(0) + vint(0) + vint(0) + vint(1) + vint(50) + "short") +
             after,
         {}},
        {"a long name is kept whole", kMarker5 + file5({.name = long_name}),
         prefixed({long_name})},
        {"RAR 5 marker cut short", kMarker5.substr(0, 7), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list(c.archive), c.expected);
    }
}

TEST(RarUnicodeName, DecodesTheCompactForm) {
    struct Row {
        const char* what;
        std::string field;
        std::string expected;
    };
    const Row rows[] = {
        {"all four kinds", kUnicodeField, "Ωx日本.txt"},
        // 0xC0: a run; 0x81: 1 + 2 characters with the correction 0x10 added, high byte 0x04.
        {"a corrected run", std::string("ABC\0\x04\xC0\x81\x10", 8), "ёђѓ"},
        {"no NUL: the name is UTF-8", "naïve.txt", "naïve.txt"},
        {"nothing after the NUL: the legacy name", std::string("legacy\0", 7), "legacy"},
        {"a flag byte with nothing after it: the legacy name", std::string("old\0\x00\x40", 6),
         "old"},
        {"a lone surrogate", std::string("?\0\x00\x80\x00\xD8", 6), "\xEF\xBF\xBD"},
        {"a surrogate pair", std::string("??\0\x00\xA0\x3D\xD8\x00\xDE", 9), "😀"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(rar_unicode_name(r.field), r.expected);
    }
}

TEST(RarLister, ShowsThePrefixThenPumpsBeforeEachBlock) {
    struct Row {
        std::string archive;
        long pumps;
    };
    // rar4_tree: archive header, comment, six file blocks, end block; rar5_tree: main header,
    // comment, five file headers, quick-open data, end header.
    for (const Row& r : {Row{rar4_tree(), 9}, Row{rar5_tree(), 9}}) {
        const test::ListerRun run = test::run_on_bytes(ListRarArchive, kPrefix, r.archive);
        Lines expected{"show " + std::string(kPrefix)};
        expected.insert(expected.end(), std::size_t(r.pumps), "pump");
        EXPECT_EQ(run.events, expected);
    }
}

TEST(RarVolumeProbe, AcceptsEitherMarkerAndNothingElse) {
    test::TempDir dir;
    struct Row {
        const char* name;
        std::string bytes;
        bool volume;
    };
    const Row rows[] = {
        {"marker4.001", kMarker4, true},
        {"marker5.r00", kMarker5, true},
        {"volume.r00", rar4_volume2(), true},
        {"volume5.001", rar5_volume2(), true},
        {"short5.r01", kMarker5.substr(0, 7), false},
        {"short4.r02", kMarker4.substr(0, 6), false},
        {"arj.001", std::string("\x60\xEA\x20\x00", 4), false},
        {"empty.r03", "", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::write_file(dir / r.name, r.bytes);
        EXPECT_EQ(IsRarVolume((dir / r.name).c_str()), r.volume);
        EXPECT_FALSE(IsArjVolume((dir / r.name).c_str()) && r.volume);
    }
    ASSERT_EQ(::mkfifo((dir / "fifo.r00").c_str(), 0600), 0);
    // A FIFO without a writer would block a plain open and read; it is no volume.
    EXPECT_FALSE(IsRarVolume((dir / "fifo.r00").c_str()));
    EXPECT_FALSE(IsRarVolume((dir / "missing.r00").c_str()));
    EXPECT_FALSE(IsRarVolume(dir.path().c_str()));
}

TEST(RarLister, DamagedInputFinishes) {
    int runs = 0;
    for (const auto& f : rar_fixtures()) {
        SCOPED_TRACE(f.file);
        // The marker block stays whole, so that the damage reaches the blocks behind it.
        runs += test::run_damaged(ListRarArchive, kPrefix, f.bytes, 500, 20240102, true, 8);
    }
    EXPECT_GT(runs, 0);
}

} // namespace
} // namespace qv
