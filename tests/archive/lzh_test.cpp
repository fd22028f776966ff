// Quillvane tests: the LZH lister on jlha's archives of levels 0, 1 and 2 and on hand-built
// headers for the cases no tool writes on demand.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "archive/emitter.h"
#include "archive/listers.h"
#include "archive/progress.h"
#include "lister_support.h"
#include "support/test_files.h"

namespace qv {
namespace {

using Lines = std::vector<std::string>;
constexpr std::string_view kPrefix = "C:\\x\\pack.lzh\\";

Lines list(std::string_view bytes) {
    return test::run_on_bytes(ListLzhArchive, kPrefix, bytes).lines;
}

Lines prefixed(const Lines& paths) {
    return test::prefixed(kPrefix, paths);
}

void put16(std::string& s, std::uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}

// The fields at offsets 2..20, common to every level: method id, packed size, original size,
// time stamp, attribute (level 2: reserved) and level.
std::string common_fields(std::string_view method, std::uint32_t packed, std::size_t original,
                          std::uint8_t level) {
    std::string s(method);
    put32(s, packed);
    put32(s, std::uint32_t(original));
    put32(s, 0x58231A40); // 2024-01-02 03:04:00 as an MS-DOS time stamp
    s += char(0x20);
    s += char(level);
    return s;
}

// Level 0: h | checksum | method | packed | original | time | attribute | level 0 | n | name |
// CRC16 (2) | data. h counts the bytes from offset 2 to the end of the CRC.
std::string lzh0(std::string_view method, std::string_view name, std::string_view data = "") {
    std::string body = common_fields(method, std::uint32_t(data.size()), data.size(), 0);
    body += char(name.size());
    body += name;
    put16(body, 0); // CRC16 of the data, not read
    std::uint8_t sum = 0;
    for (char c : body)
        sum = std::uint8_t(sum + static_cast<unsigned char>(c));
    return std::string(1, char(body.size())) + char(sum) + body + std::string(data);
}

using Extended = std::vector<std::pair<std::uint8_t, std::string>>;

// Extended headers: size (2) of the first, then each: type (1), data, size of the next (2).
// wide: level 3, whose sizes take 4 bytes.
std::string chain(const Extended& ext, bool wide = false) {
    auto put_size = [wide](std::string& s, std::size_t v) {
        wide ? put32(s, std::uint32_t(v)) : put16(s, std::uint16_t(v));
    };
    std::string s;
    for (const auto& [type, data] : ext) {
        put_size(s, data.size() + (wide ? 5 : 3));
        s += char(type);
        s += data;
    }
    put_size(s, 0);
    return s;
}

// Level 1: h | checksum | method | skip size (data + extended headers) | original | time |
// 0x20 | level 1 | n | name | CRC16 | OS id 'U' | first extended size | extended... | data.
std::string lzh1(std::string_view method, std::string_view name, const Extended& ext,
                 std::string_view data = "", std::int64_t skip_adjust = 0) {
    std::string tail = chain(ext);
    std::uint32_t ext_bytes = std::uint32_t(tail.size() - 2);
    std::string body = common_fields(
        method, std::uint32_t(std::int64_t(data.size() + ext_bytes) + skip_adjust), data.size(), 1);
    body += char(name.size());
    body += name;
    put16(body, 0);
    body += 'U';
    // The base header ends with the first extended header size.
    std::string head = body + tail.substr(0, 2);
    return std::string(1, char(head.size())) + char(0) + head + tail.substr(2) + std::string(data);
}

// Level 2: total size (2) | method | packed | original | time | 0x20 | level 2 | CRC16 |
// OS id 'U' | first extended size | extended... | padding | data.
std::string lzh2(std::string_view method, const Extended& ext, std::string_view data = "",
                 std::size_t padding = 0) {
    std::string body = common_fields(method, std::uint32_t(data.size()), data.size(), 2);
    put16(body, 0);
    body += 'U';
    body += chain(ext);
    body += std::string(padding, '\0');
    std::string total;
    put16(total, std::uint16_t(body.size() + 2));
    return total + body + std::string(data);
}

// Level 3 (LHA for OS/2, LHa for UNIX -o3): word size 4 (2) | method | packed | original |
// time | 0x20 | level 3 | CRC16 | OS id 'U' | total size (4) | first extended size (4) |
// extended headers with 4-byte sizes: size (4) of the next after each | data.
std::string lzh3(std::string_view method, const Extended& ext, std::string_view data = "") {
    std::string body = common_fields(method, std::uint32_t(data.size()), data.size(), 3);
    put16(body, 0);
    body += 'U';
    const std::string extended = chain(ext, true);
    std::string head;
    put16(head, 4);
    head += body;
    put32(head, std::uint32_t(head.size() + 4 + extended.size()));
    return head + extended + std::string(data);
}

const Lines kTreeLines =
    prefixed({"docs\\", "docs\\sub\\", "docs\\sub\\b.txt", "docs\\a.txt", "empty\\", "readme.txt"});

// jlha stores the folders as -lhd- entries, at level 0 with a final backslash in the name, at
// levels 1 and 2 as a directory extended header ending with 0xFF; every level lists the same.
TEST(LzhLister, ListsJlhaArchivesOfEveryLevelAlike) {
    for (const char* name : {"level0.lzh", "level1.lzh", "level2.lzh"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(list(test::read_file(test::fixture(std::string("archive/lzh/") + name))),
                  kTreeLines);
    }
}

struct LzhCase {
    const char* what;
    std::string archive;
    Lines expected;
};

TEST(LzhLister, Level0Headers) {
    const LzhCase cases[] = {
        {"backslashes and slashes name one folder",
         lzh0("-lh0-", "DOCS\\A.TXT", "a") + lzh0("-lh5-", "docs/b.txt", "bb") + '\0',
         prefixed({"DOCS\\", "DOCS\\A.TXT", "docs\\b.txt"})},
        {"directory entry: only its enclosing folder", lzh0("-lhd-", "docs\\sub") + '\0',
         prefixed({"docs\\"})},
        {"directory entry with a final separator: the folder itself too",
         lzh0("-lhd-", "docs\\sub\\") + '\0', prefixed({"docs\\sub\\", "docs\\"})},
        {"directory entry with an empty name", lzh0("-lhd-", "") + lzh0("-lh0-", "a", "x"),
         prefixed({"a"})},
        {"file name ending with a separator", lzh0("-lh0-", "a/b/") + lzh0("-lh0-", "c\\"),
         prefixed({"a\\"})},
        {"upper-case D is no directory", lzh0("-lhD-", "docs\\x"), prefixed({"docs\\", "docs\\x"})},
        {"the closing zero byte alone", std::string(1, '\0'), {}},
        {"empty file", std::string(), {}},
        {"nothing after the closing zero byte is read",
         lzh0("-lh0-", "a", "1") + '\0' + lzh0("-lh0-", "b", "2"), prefixed({"a"})},
        {"a symbolic link stored as link|target",
         lzh0("-lhd-", "docs/link|../readme.txt") + lzh0("-lh0-", "readme.txt", "r"),
         prefixed({"docs\\", "docs\\link", "readme.txt"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list(c.archive), c.expected);
    }
}

TEST(LzhLister, Level1And2ExtendedHeaders) {
    const LzhCase cases[] = {
        {"level 1: the directory header holds the folders, the base header the name",
         lzh1("-lh5-", "b.txt", {{0x00, "\x12\x34"}, {0x02, "docs\xFFsub\xFF"}}, "data") +
             lzh1("-lh0-", "c.txt", {}, "c") + '\0',
         prefixed({"docs\\sub\\", "docs\\", "docs\\sub\\b.txt", "c.txt"})},
        {"level 1: a file name header replaces the base name",
         lzh1("-lh0-", "SHORT~1.TXT", {{0x01, "a long name.txt"}}, "x"),
         prefixed({"a long name.txt"})},
        {"level 2: directory without a final 0xFF",
         lzh2("-lh0-", {{0x01, "a.txt"}, {0x02, "docs"}}), prefixed({"docs\\", "docs\\a.txt"})},
        {"level 2: directory entry",
         lzh2("-lhd-", {{0x01, ""}, {0x02, "docs\xFFsub\xFF"}}) + lzh2("-lh0-", {{0x01, "r"}}),
         prefixed({"docs\\sub\\", "docs\\", "r"})},
        {"level 2: a padded header",
         lzh2("-lh0-", {{0x01, "a"}}, "aaa", 1) + lzh2("-lh0-", {{0x01, "b"}}, "b"),
         prefixed({"a", "b"})},
        {"level 2: a symbolic link whose target holds a separator",
         lzh2("-lhd-", {{0x01, "readme.txt"}, {0x02, "docs\xFFlink|..\xFF"}}),
         prefixed({"docs\\", "docs\\link"})},
        {"level 3: folders and names as at level 2, sizes of 4 bytes",
         lzh3("-lh5-", {{0x00, "\x12\x34"}, {0x01, "b.txt"}, {0x02, "docs\xFFsub\xFF"}}, "data") +
             lzh3("-lhd-", {{0x02, "empty\xFF"}}) + lzh0("-lh0-", "c.txt", "c") + '\0',
         prefixed({"docs\\sub\\", "docs\\", "docs\\sub\\b.txt", "empty\\", "c.txt"})},
        {"level 3 with a word size other than 4 ends the listing",
         lzh0("-lh0-", "a", "1") + std::string("\x05\x00-lh5-", 7) + std::string(13, '\0') +
             '\x03' + lzh0("-lh0-", "b", "2"),
         prefixed({"a"})},
        {"level 2 from OS-9 LHA: a total size 2 bytes short of the chain",
         [] {
             std::string h = lzh2("-lh0-", {{0x01, "a.txt"}, {0x02, "os9\xFF"}}, "aaa");
             h[0] = char(h[0] - 2);
             return h + lzh2("-lh0-", {{0x01, "b.txt"}}, "b") + '\0';
         }(),
         prefixed({"os9\\", "os9\\a.txt", "b.txt"})},
        {"level 2: a chain further past the total size ends the listing",
         [] {
             std::string h = lzh2("-lh0-", {{0x01, "a.txt"}}, "aaa");
             h[0] = char(h[0] - 8);
             return h + lzh2("-lh0-", {{0x01, "b.txt"}}, "b");
         }(),
         {}},
        {"a 1,100-byte folder path is kept whole",
         lzh2("-lh0-", {{0x01, "leaf.txt"}, {0x02, std::string(1100, 'd') + "\xFF"}}),
         prefixed({std::string(1100, 'd') + "\\", std::string(1100, 'd') + "\\leaf.txt"})},
        {"level 1: a skip size below the extended headers ends the listing",
         lzh1("-lh0-", "a", {{0x02, "d\xFF"}}, "1", -5) + lzh0("-lh0-", "b", "2"),
         prefixed({"d\\", "d\\a"})},
        {"level 2: extended headers beyond the total size end the listing",
         [] {
             std::string h = lzh2("-lh0-", {{0x01, "a"}});
             h[0] = 20;
             return h + lzh0("-lh0-", "b");
         }(),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list(c.archive), c.expected);
    }
}

struct NameCase {
    const char* what;
    const char* locale;
    std::string archive;
    Lines expected;
};

// LHa stores names in the code page of the machine that wrote them and no Unicode form.
TEST(LzhLister, MemberNamesAreDecodedBeforeTheyAreSplit) {
    const NameCase cases[] = {
        {"CP437 under C, level 0", "C", lzh0("-lh0-", "CAF\x90\\caf\x82.txt", "x"),
         prefixed({"CAFÉ\\", "CAFÉ\\café.txt"})},
        {"CP850 under de_DE, level 1", "de_DE.UTF-8",
         lzh1("-lh5-", "a\x87\xC6o.txt", {{0x02, "\x9Dre\xFF"}}, "x"),
         prefixed({"Øre\\", "Øre\\ação.txt"})},
        {"CP932 under ja_JP: 0x5C trail bytes of a level-0 DOS path", "ja_JP.UTF-8",
         lzh0("-lh0-", "\x95\x5C\\\x83\x5C\x83t\x83g.txt", "x"),
         prefixed({"表\\", "表\\ソフト.txt"})},
        {"CP932 under ja_JP: level 2 folder and name headers", "ja_JP.UTF-8",
         lzh2("-lh0-", {{0x01, "\x83\x5C\x83t\x83g.txt"}, {0x02, "\x95\x5C"}}, "x"),
         prefixed({"表\\", "表\\ソフト.txt"})},
        {"the code page variable wins over the locale", "C",
         lzh2("-lh0-", {{0x01, "\x83\x5C\x83t\x83g.txt"}, {0x02, "\x95\x5C\xFF"}}, "x"),
         prefixed({"表\\", "表\\ソフト.txt"})},
        {"UTF-8 names (LHa for UNIX in a UTF-8 locale) stay as stored", "ja_JP.UTF-8",
         lzh2("-lh0-", {{0x01, "café.txt"}, {0x02, "Küche\xFF"}}, "x"),
         prefixed({"Küche\\", "Küche\\café.txt"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::NameLocale locale(
            c.locale,
            std::string_view(c.what).find("variable") != std::string_view::npos ? "932" : nullptr);
        EXPECT_EQ(list(c.archive), c.expected);
    }
}

// A base header smaller than its own name would make the skip go backwards.
TEST(LzhLister, HeaderSizeBelowTheNameEndsTheListing) {
    std::string h = lzh0("-lh0-", "abcdef", "x");
    h[0] = 10;
    EXPECT_EQ(list(h + lzh0("-lh0-", "b")), prefixed({"abcdef"}));
}

TEST(LzhLister, ShowsThePrefixThenPumpsBeforeEachHeader) {
    const test::ListerRun run = test::run_on_bytes(
        ListLzhArchive, kPrefix, test::read_file(test::fixture("archive/lzh/level2.lzh")));
    // The caption first; then one pump for each of the six members and the closing zero byte.
    EXPECT_EQ(run.events, Lines({"show " + std::string(kPrefix), "pump", "pump", "pump", "pump",
                                 "pump", "pump", "pump"}));
}

TEST(LzhLister, DamagedInputFinishes) {
    std::vector<std::string> samples;
    for (const char* name : {"level0.lzh", "level1.lzh", "level2.lzh"})
        samples.push_back(test::read_file(test::fixture(std::string("archive/lzh/") + name)));
    samples.push_back(lzh1("-lh5-", "b.txt", {{0x02, "docs\xFFsub\xFF"}}, "data") +
                      lzh2("-lhd-", {{0x02, "x\xFF"}}) + lzh0("-lhd-", "l|t") +
                      lzh3("-lh0-", {{0x02, "d\xFF"}, {0x01, "\x95\x5C"}}, "data"));
    int runs = 0;
    for (const auto& sample : samples)
        runs += test::run_damaged(ListLzhArchive, kPrefix, sample, 500, 20240102);
    EXPECT_GT(runs, 0);
}

} // namespace
} // namespace qv
