// Quillvane tests: the ARJ lister on archives made by arj 3.10 and on hand-built headers, and
// the ARJ volume probe.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "archive/arj.h"
#include "archive/emitter.h"
#include "archive/listers.h"
#include "archive/progress.h"
#include "lister_support.h"
#include "support/test_files.h"

namespace qv {
namespace {

using Lines = std::vector<std::string>;
constexpr std::string_view kPrefix = "C:\\x\\pack.arj\\";

Lines list(std::string_view bytes) {
    return test::run_on_bytes(ListArjArchive, kPrefix, bytes).lines;
}

Lines prefixed(const Lines& paths) {
    return test::prefixed(kPrefix, paths);
}

std::string fixture_bytes(const char* name) {
    return test::read_file(test::fixture(std::string("archive/arj/") + name));
}

void put16(std::string& s, std::uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}

constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kMainHeader = 2;
constexpr std::uint8_t kDirectory = 3;

// One header as arj writes it: 60 EA | s | f = 30 | archiver version 11 | minimum 1 | host 2 |
// ARJ flags | method 0 | file type | reserved | time (4) | packed (4) | original (4) |
// CRC (4) | filespec position (2) | access mode (2) | host data (2) | name NUL | comment NUL |
// header CRC32 (4) | extended headers (size, data, CRC32 (4)) ... | size 0 | data.
std::string arj_header(std::uint8_t type, std::string_view name, std::string_view data = "",
                       std::string_view comment = "", const std::vector<std::string>& ext = {}) {
    std::string basic;
    basic += char(30);
    basic += "\x0B\x01\x02";
    basic += char(0); // flags
    basic += char(0); // method: stored
    basic += char(type);
    basic += char(0);
    put32(basic, 0x58231A40); // 2024-01-02 03:04:00, MS-DOS form
    put32(basic, std::uint32_t(data.size()));
    put32(basic, std::uint32_t(data.size()));
    put32(basic, 0); // data CRC, not read
    put16(basic, 0);
    put16(basic, 0x20);
    put16(basic, 0);
    basic += name;
    basic += '\0';
    basic += comment;
    basic += '\0';
    std::string h = "\x60\xEA";
    put16(h, std::uint16_t(basic.size()));
    h += basic;
    put32(h, 0); // header CRC32, not read
    for (const auto& e : ext) {
        put16(h, std::uint16_t(e.size()));
        h += e;
        put32(h, 0);
    }
    put16(h, 0);
    return h + std::string(data);
}

const std::string kMain = arj_header(kMainHeader, "pack.arj");
const std::string kEnd = std::string("\x60\xEA\x00\x00", 4);

struct ArjCase {
    const char* what;
    std::string archive;
    Lines expected;
};

TEST(ArjLister, ListsArjArchives) {
    const ArjCase cases[] = {
        // Directory entries (file type 3) docs/sub, empty and docs are no members.
        {"folders", fixture_bytes("folders.arj"),
         prefixed({"docs\\sub\\", "docs\\", "docs\\sub\\b.txt", "docs\\a.txt", "readme.txt"})},
        {"archive and file comments", fixture_bytes("comments.arj"),
         prefixed({"readme.txt", "docs\\", "docs\\a.txt"})},
        // A volume lists what it holds, the file that runs on into the next volume included.
        {"first volume", fixture_bytes("vol.arj"), prefixed({"readme.txt", "big.txt"})},
        {"second volume", fixture_bytes("vol.a01"), prefixed({"big.txt", "docs\\", "docs\\a.txt"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list(c.archive), c.expected);
    }
}

TEST(ArjLister, HandBuiltHeaders) {
    const std::string long_name(1500, 'n');
    const ArjCase cases[] = {
        {"the emitter's worked example",
         kMain + arj_header(kBinary, "docs/a.txt", "a") + arj_header(kBinary, "docs/sub/b.txt") +
             kEnd,
         prefixed({"docs\\", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\b.txt"})},
        {"a name ending with a slash", kMain + arj_header(kBinary, "docs/sub/") + kEnd,
         prefixed({"docs\\"})},
        {"a 1,500-byte name is kept whole and the next header is found",
         kMain + arj_header(kBinary, long_name, "xyz") + arj_header(kBinary, "next") + kEnd,
         prefixed({long_name, "next"})},
        {"extended headers after a local header",
         kMain + arj_header(kBinary, "a", "1", "", {"ext one", "2", "ext three"}) +
             arj_header(kBinary, "b") + kEnd,
         prefixed({"a", "b"})},
        {"extended headers after the main header",
         arj_header(kMainHeader, "pack.arj", "", "", {"main ext"}) + arj_header(kBinary, "a") +
             kEnd,
         prefixed({"a"})},
        {"main header and end header only", kMain + kEnd, {}},
        {"file comment", kMain + arj_header(kBinary, "a", "1", "a comment") + kEnd,
         prefixed({"a"})},
        {"nothing after the end header", kMain + kEnd + arj_header(kBinary, "late"), {}},
        {"no id first: the next two bytes are taken as a local header id",
         "XY" + arj_header(kBinary, "a") + kEnd, prefixed({"a"})},
        {"no id anywhere", std::string("PK\x03\x04 not an arj archive", 24), {}},
        {"an empty file", std::string(), {}},
        {"an empty name writes nothing", kMain + arj_header(kBinary, "") + arj_header(kBinary, "b"),
         prefixed({"b"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list(c.archive), c.expected);
    }
}

struct NameCase {
    const char* what;
    const char* file;
    const char* locale;
    const char* code_page;
    Lines expected;
};

// ARJ stores names in the writer's code page and no Unicode form; arj 3.10 on Linux stores the
// bytes of the file names, here in CP437 and Shift-JIS, and one in UTF-8.
TEST(ArjLister, MemberNamesAreDecodedBeforeTheyAreSplit) {
    const NameCase cases[] = {
        {"CP437 under C; UTF-8 stays", "cp437.arj", "C", nullptr,
         prefixed({"表\\", "表\\ソフト.txt", "Küche\\", "Küche\\café.txt", "naïve.txt"})},
        {"CP932 under ja_JP: 0x5C second bytes separate no folders", "cp932.arj", "ja_JP.UTF-8",
         nullptr, prefixed({"表\\", "表\\ソフト.txt"})},
        {"the code page variable wins over the locale", "cp932.arj", "de_DE.UTF-8", "cp932",
         prefixed({"表\\", "表\\ソフト.txt"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::NameLocale locale(c.locale, c.code_page);
        EXPECT_EQ(list(fixture_bytes(c.file)), c.expected);
    }
}

// arj stores a folder under its name without a final slash; only its file type tells it apart.
TEST(ArjLister, DirectoryEntryOfFileType3GetsNoMemberLine) {
    EXPECT_EQ(list(kMain + arj_header(kDirectory, "docs/sub") + arj_header(kBinary, "docs") + kEnd),
              prefixed({"docs\\", "docs"}));
}

// A first header size below the fixed fields would put the name inside them.
TEST(ArjLister, FirstHeaderSizeBelowTheFixedPartEndsTheListing) {
    std::string bad = arj_header(kBinary, "a");
    bad[4] = 10;
    EXPECT_EQ(list(kMain + arj_header(kBinary, "ok") + bad + arj_header(kBinary, "b")),
              prefixed({"ok"}));
}

TEST(ArjLister, ShowsThePrefixThenPumpsBeforeEachLocalHeader) {
    const test::ListerRun run =
        test::run_on_bytes(ListArjArchive, kPrefix, fixture_bytes("folders.arj"));
    // The caption first; then one pump for each of six local headers and the end-of-archive
    // header.
    EXPECT_EQ(run.events, Lines({"show " + std::string(kPrefix), "pump", "pump", "pump", "pump",
                                 "pump", "pump", "pump"}));
}

TEST(ArjVolumeProbe, AcceptsOnlyFilesThatStartWithTheHeaderId) {
    test::TempDir dir;
    test::write_file(dir / "two.001", "\x60\xEA");
    test::write_file(dir / "one.001", "\x60");
    test::write_file(dir / "rar.001", std::string("Rar!\x1A\x07\x00", 7));
    ASSERT_EQ(::mkfifo((dir / "fifo.a01").c_str(), 0600), 0);
    EXPECT_TRUE(IsArjVolume(test::fixture("archive/arj/vol.a01").c_str()));
    EXPECT_TRUE(IsArjVolume((dir / "two.001").c_str()));
    EXPECT_FALSE(IsArjVolume((dir / "one.001").c_str()));
    EXPECT_FALSE(IsArjVolume((dir / "rar.001").c_str()));
    EXPECT_FALSE(IsArjVolume((dir / "missing.a01").c_str()));
    EXPECT_FALSE(IsArjVolume(dir.path().c_str()));
    // A FIFO without a writer would block a plain open and read; it is no volume.
    EXPECT_FALSE(IsArjVolume((dir / "fifo.a01").c_str()));
    EXPECT_FALSE(IsRarVolume(test::fixture("archive/arj/vol.a01").c_str()));
}

TEST(ArjLister, DamagedInputFinishes) {
    std::vector<std::string> samples;
    for (const char* name : {"folders.arj", "comments.arj", "vol.a01"})
        samples.push_back(fixture_bytes(name));
    samples.push_back(kMain + arj_header(kBinary, "a", "1", "c", {"e1", "e2"}) + kEnd);
    int runs = 0;
    for (const auto& sample : samples)
        runs += test::run_damaged(ListArjArchive, kPrefix, sample, 500, 20240102);
    EXPECT_GT(runs, 0);
}

} // namespace
} // namespace qv
