// Quillvane tests: the ZIP lister, over archives made by Info-ZIP, 7-Zip and Python's zipfile
// (tests/fixtures/archive/make-zip-tar-gzip.sh) and over hand-built local headers.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "archive/listers.h"
#include "lister_support.h"
#include "support/test_files.h"

namespace qv::test {
namespace {

constexpr std::string_view kPrefix = "C:\\x\\pack.zip\\";

struct ZipFixture {
    const char* file;
    std::vector<std::string> members; // the lines after the archive prefix, in order
};

const std::string kLongName = "long\\" + std::string(1495, 'n'); // 1,500 bytes, kept whole

const std::vector<ZipFixture>& zip_fixtures() {
    static const std::vector<ZipFixture> fixtures = {
        {"worked.zip",
         {"docs\\", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\b.txt", "Docs\\c.txt", "readme.txt"}},
        {"infozip.zip",
         {"deep\\", "deep\\one\\", "deep\\one\\two\\", "deep\\one\\two\\three\\",
          "deep\\one\\two\\three\\leaf.txt", "docs\\", "docs\\a.txt", "docs\\sub\\",
          "docs\\sub\\b.txt", "readme.txt"}},
        {"stream.zip", {"docs\\", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\b.txt", "readme.txt"}},
        {"stdin.zip", {"-"}},
        {"comment.zip", {"readme.txt", "docs\\", "docs\\a.txt"}},
        {"sevenzip.zip",
         {"caf\xC3\xA9.txt", "docs\\", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\b.txt"}},
        {"python-pipe.zip", {"dir\\", "dir\\one.txt", "dir\\two.bin", "three.txt", "stored.txt"}},
        {"zip64.zip", {"z64\\", "z64\\first.txt", "z64\\second.txt", "third.txt"}},
        {"longname.zip", {"long\\", kLongName, std::string(1024, 'm'), "after.txt"}},
        {"sfx.zip", {"docs\\", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\b.txt", "readme.txt"}},
        {"sfx-adjusted.zip",
         {"docs\\", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\b.txt", "readme.txt"}},
        {"split-last-piece.zip", {"big.bin", "readme.txt", "docs\\", "docs\\a.txt"}},
        {"empty.zip", {}},
    };
    return fixtures;
}

std::string fixture_bytes(const ZipFixture& f) {
    return read_file(fixture(std::string("archive/zip/") + f.file));
}

// The archive without its central directory and end record: cut at the first directory header.
std::string without_directory(const std::string& bytes) {
    std::size_t at = bytes.find(std::string("PK\x01\x02", 4));
    return at == std::string::npos ? bytes : bytes.substr(0, at);
}

TEST(ZipLister, FixturesListTheirMembersInArchiveOrder) {
    for (const ZipFixture& f : zip_fixtures()) {
        SCOPED_TRACE(f.file);
        ListerRun run =
            run_on_file(ListZipArchive, kPrefix, fixture(std::string("archive/zip/") + f.file));
        EXPECT_EQ(run.lines, prefixed(kPrefix, f.members));
        EXPECT_EQ(run.captions, std::vector<std::string>{std::string(kPrefix)});
        // One pump step before each directory header at least.
        EXPECT_GE(run.pumps, int(f.members.size()) / 2);
        // The memory reader gives the same lines as the file reader.
        EXPECT_EQ(run_on_bytes(ListZipArchive, kPrefix, fixture_bytes(f)).lines, run.lines);
    }
}

// The local header walk, with descriptors in every form, Zip64 sizes, long names and stubs,
// finds the same members as the central directory.
TEST(ZipLister, LocalHeaderWalkListsTheSameMembersWithoutTheDirectory) {
    for (const ZipFixture& f : zip_fixtures()) {
        std::string name = f.file;
        if (name == "split-last-piece.zip" || name == "empty.zip") continue;
        SCOPED_TRACE(f.file);
        std::string cut = without_directory(fixture_bytes(f));
        ASSERT_LT(cut.size(), fixture_bytes(f).size());
        ListerRun run = run_on_bytes(ListZipArchive, kPrefix, cut);
        EXPECT_EQ(run.lines, prefixed(kPrefix, f.members));
    }
}

// Cut anywhere, an archive lists the members whose local headers lie before the cut: always a
// leading part of its full listing.
TEST(ZipLister, TruncatedArchiveListsTheMembersBeforeTheCut) {
    for (const ZipFixture& f : zip_fixtures()) {
        std::string name = f.file;
        if (name == "split-last-piece.zip") continue;
        SCOPED_TRACE(f.file);
        const std::string bytes = fixture_bytes(f);
        const std::vector<std::string> full = prefixed(kPrefix, f.members);
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            // A view: the lister reads through the bounded reader, and its own buffers are
            // copies the sanitizer watches.
            std::vector<std::string> lines =
                run_on_bytes(ListZipArchive, kPrefix, std::string_view(bytes).substr(0, cut)).lines;
            ASSERT_LE(lines.size(), full.size()) << "cut at " << cut;
            ASSERT_TRUE(std::equal(lines.begin(), lines.end(), full.begin())) << "cut at " << cut;
        }
    }
}

TEST(ZipLister, ConsistentDirectoryIsPreferredToLocalHeaders) {
    // The directory spells a name differently from its local header: the directory's wins.
    std::string bytes = read_file(fixture("archive/zip/worked.zip"));
    std::size_t directory = bytes.find(std::string("PK\x01\x02", 4));
    std::size_t name = bytes.find("readme.txt", directory);
    ASSERT_NE(name, std::string::npos);
    bytes.replace(name, 10, "README.TXT");
    std::vector<std::string> lines = run_on_bytes(ListZipArchive, kPrefix, bytes).lines;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string(kPrefix) + "README.TXT");
}

TEST(ZipLister, InconsistentDirectoryFallsBackToLocalHeaders) {
    const std::string good = read_file(fixture("archive/zip/worked.zip"));
    const std::vector<std::string> expected =
        prefixed(kPrefix, zip_fixtures()[0].members); // worked.zip
    const std::size_t eocd = good.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(eocd, std::string::npos);
    struct Damage {
        const char* what;
        std::size_t at; // offset from the end record
        char value;
    };
    const Damage damages[] = {
        {"entry count too small", 10, 4},
        {"entries on this disk differ", 8, 3},
        {"directory size off by one", 12, char(good[eocd + 12] + 1)},
        {"directory on another disk", 6, 1},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::string bytes = good;
        bytes[eocd + d.at] = d.value;
        // The renamed directory entry shows which source was used.
        std::size_t name = bytes.find("readme.txt", bytes.find(std::string("PK\x01\x02", 4)));
        bytes.replace(name, 10, "README.TXT");
        EXPECT_EQ(run_on_bytes(ListZipArchive, kPrefix, bytes).lines, expected);
    }
}

TEST(ZipLister, PumpsBeforeEachHeader) {
    const std::string bytes = read_file(fixture("archive/zip/worked.zip"));
    // Five directory headers and the end of the directory.
    EXPECT_EQ(run_on_bytes(ListZipArchive, kPrefix, bytes).pumps, 6);
    // Five local headers and the read that ends the walk.
    EXPECT_EQ(run_on_bytes(ListZipArchive, kPrefix, without_directory(bytes)).pumps, 6);
}

// --- hand-built local headers (no central directory: the walk the classic rules describe) ---

void put16(std::string& s, std::uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, std::uint16_t(v & 0xFFFF));
    put16(s, std::uint16_t(v >> 16));
}

struct Local {
    std::string name;
    std::string data;
    std::uint16_t flags = 0;
    std::string descriptor = {}; // written after the data
    bool sizes_in_header = true;
    std::uint16_t name_len = 0xFFFF; // 0xFFFF: the real length
};

std::string local(const Local& m) {
    std::string s;
    put32(s, 0x04034B50);
    put16(s, 20);
    put16(s, m.flags);
    put16(s, 0);          // stored
    put32(s, 0);          // time, date
    put32(s, 0x12345678); // CRC-32 (not checked)
    put32(s, m.sizes_in_header ? std::uint32_t(m.data.size()) : 0);
    put32(s, m.sizes_in_header ? std::uint32_t(m.data.size()) : 0);
    put16(s, m.name_len == 0xFFFF ? std::uint16_t(m.name.size()) : m.name_len);
    put16(s, 0);
    return s + m.name + m.data + m.descriptor;
}

std::string descriptor(std::uint32_t size, bool signature) {
    std::string s;
    if (signature) put32(s, 0x08074B50);
    put32(s, 0x12345678);
    put32(s, size);
    put32(s, size);
    return s;
}

std::string end_record() {
    std::string s;
    put32(s, 0x06054B50);
    s.append(18, '\0');
    return s;
}

struct LocalCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> members;
};

TEST(ZipLister, LocalHeaderCases) {
    const std::string next = local({"next.txt", "n"});
    // Data that begins with a descriptor signature whose sizes do not match.
    const std::string kFakeDescriptor = "PK\x07\x08 is no descriptor";
    const LocalCase cases[] = {
        {"members of the worked example",
         local({"docs/a.txt", "a"}) + local({"docs/sub/b.txt", "b"}) + end_record(),
         {"docs\\", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\b.txt"}},
        {"a folder entry alone writes nothing", local({"docs/", ""}) + end_record(), {}},
        {"backslashes in a stored name read like slashes",
         local({"docs\\sub\\b.txt", "b"}) + end_record(),
         {"docs\\sub\\", "docs\\", "docs\\sub\\b.txt"}},
        {"bit 4 without bit 3: no descriptor",
         local({"a.txt", "aaa", 0x0010}) + next,
         {"a.txt", "next.txt"}},
        {"bit 3, sizes in the header, 12-byte descriptor",
         local({"a.txt", "aaa", 0x0008, descriptor(3, false)}) + next,
         {"a.txt", "next.txt"}},
        {"bit 3, sizes in the header, descriptor with its signature",
         local({"a.txt", "aaa", 0x0008, descriptor(3, true)}) + next,
         {"a.txt", "next.txt"}},
        {"bit 3, sizes only in the descriptor",
         local({"a.txt", kFakeDescriptor, 0x0008,
                descriptor(std::uint32_t(kFakeDescriptor.size()), true), false}) +
             next,
         {"a.txt", "next.txt"}},
        {"stored names of 1,024 and 65,535 bytes are kept whole",
         local({std::string(1024, 'q'), "x"}) + local({std::string(65535, 'r'), "x"}) + next,
         {std::string(1024, 'q'), std::string(65535, 'r'), "next.txt"}},
        {"a folder entry with a long name stays a folder entry",
         local({"f/" + std::string(1100, 'q') + "/", ""}) + next,
         {"f\\", "next.txt"}},
        {"a leading slash gives the folder \\", local({"/a.txt", "a"}), {"\\", "\\a.txt"}},
        {"./ gives .\\docs\\ and .\\",
         local({"./docs/a.txt", "a"}) + local({"./b.txt", "b"}),
         {".\\docs\\", ".\\", ".\\docs\\a.txt", ".\\b.txt"}},
        {"an empty name writes nothing", local({"", "x"}) + next, {"next.txt"}},
        {"a line break in a stored name stays inside its line",
         local({"dir\nname/a\r.txt", "x"}) + next,
         {"dir?name\\", "dir?name\\a?.txt", "next.txt"}},
        {"an archive holding only the end record writes nothing", end_record(), {}},
        {"the first bytes are not a local header", "MZ not an archive at all" + end_record(), {}},
        {"a split archive's marker before the first header",
         std::string("PK\x07\x08", 4) + local({"a.txt", "a"}),
         {"a.txt"}},
        {"a size past the end ends the walk after the member",
         local({"a.txt", "", 0, {}, true, 0xFFFF}).replace(18, 4, "\xF0\xFF\xFF\x7F") + next,
         {"a.txt"}},
    };
    for (const LocalCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_on_bytes(ListZipArchive, kPrefix, c.bytes).lines,
                  prefixed(kPrefix, c.members));
    }
}

// --- member names ---------------------------------------------------------------------------

struct NameRow {
    const char* what;
    const char* file;
    const char* locale;    // LC_ALL
    const char* code_page; // the code page variable, or none
    std::vector<std::string> members;
};

// Real writers' archives, read in the locale of the user who opens them. Each lists the same
// members from its central directory and from its local headers alone.
TEST(ZipLister, MemberNamesReachTheCatalogAsUtf8) {
    const NameRow rows[] = {
        // Rule 1: a Unicode form the archive stores wins.
        {"UTF-8 flag (jar)", "utf8-flag-jar.zip", "C", nullptr, {"café.txt"}},
        {"Unicode Path field with a matching CRC wins; a stale one is passed over",
         "unicode-path-java.zip",
         "C",
         nullptr,
         {"Łódź\\", "Łódź\\plan.txt", "résumé.txt"}},
        // Rule 2: valid UTF-8 stays as stored, even where the code page is double-byte.
        {"UTF-8 without the flag (Info-ZIP on Linux)",
         "utf8-infozip.zip",
         "ja_JP.UTF-8",
         nullptr,
         {"Küche\\", "Küche\\café.txt"}},
        // Rule 3: the OEM code page of the user's locale.
        {"CP437 under C",
         "cp437-bsdtar.zip",
         "C",
         nullptr,
         {"Küche\\", "Küche\\café.txt", "naïve.txt"}},
        {"CP437 under English",
         "cp437-bsdtar.zip",
         "en_GB.UTF-8",
         nullptr,
         {"Küche\\", "Küche\\café.txt", "naïve.txt"}},
        {"CP850 under de_DE",
         "cp850-bsdtar.zip",
         "de_DE.UTF-8",
         nullptr,
         {"Øre\\", "Øre\\ação.txt"}},
        {"the same bytes under C read as CP437",
         "cp850-bsdtar.zip",
         "C",
         nullptr,
         {"¥re\\", "¥re\\aç╞o.txt"}},
        {"CP932 under ja_JP: a 0x5C trail byte separates no folders",
         "cp932-bsdtar.zip",
         "ja_JP.UTF-8",
         nullptr,
         {"表\\", "表\\ソフト.txt"}},
        {"Info-ZIP in a Shift-JIS locale, under ja_JP",
         "cp932-infozip.zip",
         "ja_JP.UTF-8",
         nullptr,
         {"表\\", "表\\ソ.txt"}},
        {"the code page variable overrides the locale",
         "cp932-bsdtar.zip",
         "C",
         "932",
         {"表\\", "表\\ソフト.txt"}},
        {"an unknown code page in the variable leaves the locale's",
         "cp437-bsdtar.zip",
         "C",
         "no-such-code-page",
         {"Küche\\", "Küche\\café.txt", "naïve.txt"}},
    };
    for (const NameRow& row : rows) {
        SCOPED_TRACE(row.what);
        NameLocale locale(row.locale, row.code_page);
        const std::string bytes = read_file(fixture(std::string("archive/zip/") + row.file));
        EXPECT_EQ(run_on_bytes(ListZipArchive, kPrefix, bytes).lines,
                  prefixed(kPrefix, row.members));
        EXPECT_EQ(run_on_bytes(ListZipArchive, kPrefix, without_directory(bytes)).lines,
                  prefixed(kPrefix, row.members));
    }
}

// Info-ZIP's archive of a 1,069-byte path: the name used to be cut at 1,023 bytes, which made a
// file line of a folder and lost leaf.txt.
TEST(ZipLister, LongPathIsListedWhole) {
    const std::string bytes = read_file(fixture("archive/zip/long-path-infozip.zip"));
    std::vector<std::string> folders;
    std::string path;
    for (auto [letter, count] : std::vector<std::pair<char, std::size_t>>{
             {'a', 201}, {'b', 200}, {'c', 200}, {'d', 200}, {'e', 255}}) {
        path += std::string(count, letter) + "\\";
        folders.insert(folders.begin(), path);
    }
    std::vector<std::string> members = folders;
    members.push_back(path + "leaf.txt");
    ASSERT_EQ(members.back().size(), 1069u);
    EXPECT_EQ(run_on_bytes(ListZipArchive, kPrefix, bytes).lines, prefixed(kPrefix, members));
    EXPECT_EQ(run_on_bytes(ListZipArchive, kPrefix, without_directory(bytes)).lines,
              prefixed(kPrefix, members));
}

// Hand-built local headers for what no writer here stores on demand.
TEST(ZipLister, NameFormsOfHandBuiltHeaders) {
    NameLocale locale("C");
    // An Info-ZIP Unicode Path field: id, size, version, CRC-32 of the name field, UTF-8 name.
    auto unicode_field = [](std::uint8_t version, std::uint32_t crc, const std::string& utf8) {
        std::string f;
        put16(f, 0x7075);
        put16(f, std::uint16_t(5 + utf8.size()));
        f += char(version);
        put32(f, crc);
        return f + utf8;
    };
    auto with_extra = [](std::string header, const std::string& extra) {
        // The extra field follows the name; its length sits at 28.
        const std::size_t name_len = std::uint8_t(header[26]) | (std::uint8_t(header[27]) << 8);
        header[28] = char(extra.size() & 0xFF);
        header[29] = char(extra.size() >> 8);
        return header.insert(30 + name_len, extra);
    };
    const std::uint32_t crc_of_caf = 0xA0976E8F; // zlib.crc32(b"caf\x82.txt")
    const LocalCase cases[] = {
        {"the UTF-8 flag on a name that is no UTF-8: read as a legacy name",
         local({"caf\x82.txt", "x", 0x0800}),
         {"caf\xC3\xA9.txt"}},
        {"a Unicode Path field of another version is passed over",
         with_extra(local({"caf\x82.txt", "x"}), unicode_field(2, crc_of_caf, "other.txt")),
         {"caf\xC3\xA9.txt"}},
        {"a Unicode Path field after another extra field",
         with_extra(local({"caf\x82.txt", "x"}),
                    std::string("UT\x05\x00\x03\x00\x00\x00\x00", 9) +
                        unicode_field(1, crc_of_caf, "dir/caf\xC3\xA9.txt")),
         {"dir\\", "dir\\caf\xC3\xA9.txt"}},
        {"a Unicode Path field that is no UTF-8 is passed over",
         with_extra(local({"caf\x82.txt", "x"}), unicode_field(1, crc_of_caf, "bad\xFF")),
         {"caf\xC3\xA9.txt"}},
        {"a Unicode Path field running past the extra field is passed over",
         with_extra(local({"caf\x82.txt", "x"}),
                    unicode_field(1, crc_of_caf, "long.txt").substr(0, 12)),
         {"caf\xC3\xA9.txt"}},
    };
    for (const LocalCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_on_bytes(ListZipArchive, kPrefix, c.bytes).lines,
                  prefixed(kPrefix, c.members));
    }
}

// A large archive with few members: the lister reads the end of the file and the directory,
// never the member data.
TEST(ZipLister, ReadsOnlyTheDirectoryOfALargeArchive) {
    TempDir dir;
    std::string big(8 << 20, 'z');
    std::string bytes = local({"big-1.bin", big}) + local({"big-2.bin", big});
    std::string directory;
    std::uint32_t offset = 0;
    for (const char* name : {"big-1.bin", "big-2.bin"}) {
        put32(directory, 0x02014B50);
        put16(directory, 20);
        put16(directory, 20);
        directory.append(16, '\0');
        put32(directory, std::uint32_t(big.size()));
        put32(directory, std::uint32_t(big.size()));
        put16(directory, 9);
        directory.append(12, '\0');
        put32(directory, offset);
        directory += name;
        offset += std::uint32_t(30 + 9 + big.size());
    }
    std::string eocd;
    put32(eocd, 0x06054B50);
    put32(eocd, 0);
    put16(eocd, 2);
    put16(eocd, 2);
    put32(eocd, std::uint32_t(directory.size()));
    put32(eocd, std::uint32_t(bytes.size()));
    put16(eocd, 0);
    write_file(dir / "big.zip", bytes + directory + eocd);

    ListerRun run = run_on_file(ListZipArchive, kPrefix, dir / "big.zip");
    EXPECT_EQ(run.lines, prefixed(kPrefix, {"big-1.bin", "big-2.bin"}));
    EXPECT_LE(run.bytes_fetched, 128u * 1024);
}

// Truncation at every offset of the whole fixtures is TruncatedArchiveListsTheMembersBeforeTheCut.
TEST(ZipLister, DamagedArchivesEndTheListing) {
    int runs = 0;
    for (const ZipFixture& f : zip_fixtures())
        runs += run_damaged(ListZipArchive, kPrefix, fixture_bytes(f), 3000, 0x5A1Fu, false);
    for (const ZipFixture& f : zip_fixtures())
        runs += run_damaged(ListZipArchive, kPrefix, without_directory(fixture_bytes(f)), 1000,
                            0x10CA1u);
    EXPECT_GT(runs, 0);
}

} // namespace
} // namespace qv::test
