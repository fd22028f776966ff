// Quillvane tests: the RAR lister on hand-built RAR 1.5-4 and RAR 5 archives (rar_archives.h),
// and the RAR volume probe.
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
#include "rar_archives.h"
#include "support/test_files.h"

namespace qv {
namespace {

using namespace test::rar;

// Runs the lister over bytes in memory and keeps just the listed lines. An archive that is refused
// and one that holds no members both come back as an empty list, so the cases pair an empty result
// with a member the lister must not reach.
Lines list(std::string_view bytes) {
    return test::run_on_bytes(ListRarArchive, kPrefix, bytes).lines;
}

TEST(RarLister, ListsHandBuiltArchivesOfBothGenerations) {
    for (const auto& f : rar_fixtures()) {
        SCOPED_TRACE(f.file);
        EXPECT_EQ(list(f.bytes), f.expected);
    }
}

// The committed files are exactly the bytes built here (write_rar_fixtures writes them).
TEST(RarLister, CommittedFixturesAreTheseBytes) {
    for (const auto& f : rar_fixtures()) {
        SCOPED_TRACE(f.file);
        // A change to any builder in rar_archives.h that alters a fixture's bytes fails here until
        // the committed files are written again.
        EXPECT_EQ(test::read_file(test::fixture(std::string("archive/rar/") + f.file)), f.bytes);
    }
}

// One archive and its complete listing. The lines in expected carry the prefix already, and an
// empty list means that nothing may be written.
struct RarCase {
    const char* what;
    std::string archive;
    Lines expected;
};

// Most rows put the member after.txt behind the block under test. If its line appears, the lister
// stepped over that block by exactly the right number of bytes; if the row expects no lines, the
// listing has to stop before it.
TEST(RarLister, Rar4Blocks) {
    const std::string after = file4({.name = "after.txt", .data = "a"});
    const std::string name1030(1030, 'n');
    // With kLong set, the fields begin with the size of the data behind the header, as le32(9)
    // does for the nine bytes of "recovery!". Without it the header size alone leads to the next
    // block: the fields "four" make a block of 7 + 4 = 11 bytes. Several rows leave out the
    // archive header or the end block, so the lister has to manage without either.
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
             // The name size sits at offset 26: 7 bytes of block header, then 4 + 4 + 1 + 4 + 4 +
             // 1 + 1 = 19 bytes of fields. The name itself starts at 32 and the header ends at 35,
             // so a size of 40 would run to 72. Only the low byte is set, as the high byte is
             // already zero.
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

// A case whose result also depends on the locale, since that selects the code page for names that
// are not UTF-8.
struct NameRow {
    const char* what;
    const char* locale;
    std::string archive;
    Lines expected;
};

// Names without the Unicode flag are in the writer's code page (RAR for DOS, WinRAR before
// 3.0 and for names its code page holds).
TEST(RarLister, LegacyNamesAreDecodedBeforeTheyAreSplit) {
    // The literal "K\x81" is closed before "che" because c is a hex digit and would be drawn into
    // the escape. In the CP932 row the bytes 83 5C 5C 95 5C hold one separator, the middle 5C; the
    // other two are second bytes of characters. Splitting before decoding would cut both
    // characters apart.
    const NameRow rows[] = {
        {"CP437 under C", "C",
         kMarker4 + file4({.name = "K\x81"
                                   "che\\caf\x82.txt"}),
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
        // The locale has to be set before list() runs, and the object lives for one row, so that
        // each row names its own.
        test::NameLocale locale(row.locale);
        EXPECT_EQ(list(row.archive), row.expected);
    }
}

// Only all three bits 0xE0 make a folder; the seven other combinations are files.
TEST(RarLister, FolderTestNeedsAllThreeBits) {
    // Steps through bits 5 to 7: 0x00, 0x20, 0x40 and so on up to 0xE0, eight values in all.
    for (std::uint16_t bits = 0; bits <= 0xE0; bits += 0x20) {
        SCOPED_TRACE(bits);
        // A folder entry writes no line for itself, only for the folders above it, so docs\sub as
        // a folder leaves just docs\. As a file it gets its own line after docs\.
        Lines expected = bits == 0xE0 ? prefixed({"docs\\"}) : prefixed({"docs\\", "docs\\sub"});
        EXPECT_EQ(
            list(kMarker4 + file4({.flags = std::uint16_t(kLong | bits), .name = "docs\\sub"})),
            expected);
    }
}

// As with the RAR 4 blocks, after.txt shows whether the lister found the next header or stopped.
// The rows with a bad header size write four zero bytes where the CRC belongs and then the size by
// hand, because header5 always computes a matching one.
TEST(RarLister, Rar5Headers) {
    const std::string after = file5({.name = "after.txt", .data = "a"});
    // The two bytes of é lie at offsets 1022 and 1023, so cutting the name to 1,023 bytes would
    // split the character and show up in the comparison.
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
        {"a long name is kept whole", kMarker5 + file5({.name = long_name}), prefixed({long_name})},
        {"RAR 5 marker cut short", kMarker5.substr(0, 7), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list(c.archive), c.expected);
    }
}

// Calls the decoder directly, without an archive around the name. The field is the legacy name, a
// NUL, the shared high byte, then flag bytes whose bit pairs, taken from the top, say how the
// following characters are stored. The result is UTF-8.
TEST(RarUnicodeName, DecodesTheCompactForm) {
    struct Row {
        const char* what;
        std::string field;
        std::string expected;
    };
    // In the corrected run A is 0x41, plus 0x10 gives 0x51, and under the high byte 0x04 that is
    // U+0451, ё. In the last row the units D83D and DE00 join to U+1F600, while D800 alone becomes
    // U+FFFD. Fields with a NUL inside need their length passed, or the string would end at the
    // first NUL.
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
        // The whole event log is compared, in order: a second caption, a pump before the caption
        // or one pump too many all fail.
        Lines expected{"show " + std::string(kPrefix)};
        expected.insert(expected.end(), std::size_t(r.pumps), "pump");
        EXPECT_EQ(run.events, expected);
    }
}

// The extensions are mixed on purpose: marker4.001 is a volume and arj.001 is not, so the answer
// has to come from the first bytes. A marker with nothing behind it is enough, but one byte less
// is not.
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
        // The ARJ probe must not claim a file that is a RAR volume. For the rows that are no RAR
        // volume this holds whatever the ARJ probe answers.
        EXPECT_FALSE(IsArjVolume((dir / r.name).c_str()) && r.volume);
    }
    // This has to be an ASSERT: if the FIFO were not created, the check below would pass merely
    // because the path is missing.
    ASSERT_EQ(::mkfifo((dir / "fifo.r00").c_str(), 0600), 0);
    // A FIFO without a writer would block a plain open and read; it is no volume.
    EXPECT_FALSE(IsRarVolume((dir / "fifo.r00").c_str()));
    // A path that cannot be opened and a directory both count as no volume, rather than as an
    // error.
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
    // Guards against a loop that passes because no damaged copy was ever tried.
    EXPECT_GT(runs, 0);
}

} // namespace
} // namespace qv
