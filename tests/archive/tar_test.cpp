// Quillvane tests: the TAR lister and its number fields, over archives made by GNU tar in its
// gnu, ustar, pax and v7 formats and by bsdtar (tests/fixtures/archive/make-zip-tar-gzip.sh),
// and over hand-built header blocks for what today's tools no longer write.
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "archive/listers.h"
#include "archive/tar_fields.h"
#include "lister_support.h"
#include "support/test_files.h"

namespace qv::test {
namespace {

constexpr std::string_view kPrefix = "C:\\x\\pack.tar\\";

// This folder path is 94 characters long. With the 29 of file-with-a-long-name-too.txt it makes
// 123, more than the 100 bytes of a header's name field, so each format has to use its own way of
// storing long names.
const std::string kLongDir = "deep\\a-folder-with-a-rather-long-name-to-pass-the-limit\\and-"
                             "another-long-folder-name-below-it\\";

// The members every full fixture holds, in archive order, after the archive prefix.
std::vector<std::string> tree_members(bool very_long) {
    std::vector<std::string> m = {
        "docs\\", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\b.txt", "docs\\link-to-readme",
        "block.bin", "empty.txt", "readme.txt", "hard-readme.txt",
        // Folders of a member come deepest first.
        kLongDir, "deep\\a-folder-with-a-rather-long-name-to-pass-the-limit\\", "deep\\",
        kLongDir + "file-with-a-long-name-too.txt"};
    // The last part of this path is 144 characters. The ustar format can move leading folders into
    // its prefix field, but the last part must fit the 100-byte name field, so ustar.tar goes
    // without this member.
    if (very_long) m.push_back(kLongDir + std::string(140, 'v') + ".txt");
    return m;
}

// A fixture under archive/tar/ and its members without the archive prefix; the tests add that with
// prefixed().
struct TarFixture {
    const char* file;
    std::vector<std::string> members;
};

const std::vector<TarFixture>& tar_fixtures() {
    // Built on the first call and then shared by the tests that loop over it, so it must stay
    // unchanged between them.
    static const std::vector<TarFixture> fixtures = {
        {"worked.tar", {"a.txt", "docs\\", "docs\\b.txt"}},
        {"gnu.tar", tree_members(true)},
        {"ustar.tar", tree_members(false)},
        {"pax.tar", tree_members(true)},
        {"bsdtar.tar", tree_members(true)},
        {"v7.tar",
         {"docs\\", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\b.txt", "docs\\link-to-readme",
          "readme.txt", "hard-readme.txt"}},
        {"gnu-sparse.tar", {"holes.dat", "readme.txt"}},
        {"pax-sparse.tar", {"holes.dat", "readme.txt"}},
        {"pax-sparse-0.1.tar", {"holes.dat", "readme.txt"}},
        {"volume-2.tar", {"part.dat", "readme.txt"}},
        // A directory entry that states a size: the next member used to be skipped as its data.
        {"sized-dir.tar", {"dir\\", "dir\\next.txt", "after.txt"}},
    };
    return fixtures;
}

std::string fixture_bytes(const TarFixture& f) {
    return read_file(fixture(std::string("archive/tar/") + f.file));
}

// Lists each fixture from disk and again from memory. Both ways have to give the same lines, and
// the prefix has to be shown as the caption exactly once.
TEST(TarLister, FixturesListTheirMembersInArchiveOrder) {
    for (const TarFixture& f : tar_fixtures()) {
        SCOPED_TRACE(f.file);
        ListerRun run =
            run_on_file(ListTarArchive, kPrefix, fixture(std::string("archive/tar/") + f.file));
        EXPECT_EQ(run.lines, prefixed(kPrefix, f.members));
        EXPECT_EQ(run.captions, std::vector<std::string>{std::string(kPrefix)});
        EXPECT_EQ(run.pumps, 0); // the TAR lister runs no message-pump step
        EXPECT_EQ(run_on_bytes(ListTarArchive, kPrefix, fixture_bytes(f)).lines, run.lines);
    }
}

TEST(TarLister, WorkedExampleHeadersSitWhereTheSizesSay) {
    const std::string bytes = read_file(fixture("archive/tar/worked.tar"));
    // a.txt takes one header block and one data block, which puts the next header at 2 * 512 =
    // 1024. Offset 2560 is 5 * 512, also a block boundary, and a header block whose first byte is
    // NUL ends the listing.
    EXPECT_EQ(bytes.compare(0, 5, "a.txt"), 0);
    EXPECT_EQ(bytes.compare(1024, 10, "docs/b.txt"), 0);
    EXPECT_EQ(bytes[2560], '\0');
}

TEST(TarLister, TruncatedArchiveListsTheMembersBeforeTheCut) {
    for (const TarFixture& f : tar_fixtures()) {
        SCOPED_TRACE(f.file);
        const std::string bytes = fixture_bytes(f);
        const std::vector<std::string> full = prefixed(kPrefix, f.members);
        // Cuts at every length from 0 to one byte short of the whole file, so cuts fall inside
        // headers, long-name data and padding as well as between blocks.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            // A view: the lister reads through the bounded reader, and its own buffers are
            // copies the sanitizer watches.
            std::vector<std::string> lines =
                run_on_bytes(ListTarArchive, kPrefix, std::string_view(bytes).substr(0, cut)).lines;
            // This check must come first and must stop the test: std::equal takes its length from
            // lines alone and would read past the end of full if there were more lines than
            // members.
            ASSERT_LE(lines.size(), full.size()) << "cut at " << cut;
            // What is listed has to be the beginning of the full listing, so a cut may drop
            // members from the end but never change, reorder or invent one.
            ASSERT_TRUE(std::equal(lines.begin(), lines.end(), full.begin())) << "cut at " << cut;
        }
    }
}

// --- hand-built header blocks ----------------------------------------------------------------

struct Block {
    // The cases fill these fields by position, so adding or moving one changes what their braces
    // mean. A name of 100 bytes fills its field and leaves no NUL behind it.
    std::string name;
    char type = '0';
    std::string size_field = {}; // the 12 bytes at 124; empty: octal of data.size()
    std::string data = {};
    std::string magic = {}; // 8 bytes at 257
    // Up to 155 bytes at 345, written whatever the magic says, so that a case can put other bytes
    // there and check that they are not taken for a path.
    std::string prefix = {};
    // Chooses how header() sums the bytes; wrong stores a sum that is one too high.
    enum class Sum { unsigned_bytes, signed_bytes, wrong } checksum = Sum::unsigned_bytes;
};

// Returns one header block followed by the data, padded to whole blocks. The block starts out as
// NULs, so each field that is not set reads as empty. The checksum is computed after the other
// fields are in place, because it covers them.
std::string header(const Block& b) {
    std::string h(512, '\0');
    std::memcpy(&h[0], b.name.data(), std::min<std::size_t>(b.name.size(), 100));
    std::string size = b.size_field;
    // A size given by the case is stored as it is, even if it disagrees with the data that
    // follows; several cases depend on that.
    if (size.empty()) {
        char octal[16];
        // Eleven octal digits and the NUL fill the 12-byte field: 700 bytes become 00000001274.
        std::snprintf(octal, sizeof octal, "%011zo", b.data.size());
        size = octal;
    }
    std::memcpy(&h[124], size.data(), std::min<std::size_t>(size.size(), 12));
    h[156] = b.type;
    std::memcpy(&h[257], b.magic.data(), std::min<std::size_t>(b.magic.size(), 8));
    std::memcpy(&h[345], b.prefix.data(), std::min<std::size_t>(b.prefix.size(), 155));
    // The checksum: the sum of the header's bytes, its own field counted as eight spaces.
    int sum = 8 * ' ';
    // Bytes 148 to 155 are left out because the sum already starts with their eight spaces. Signed
    // and unsigned sums differ only for bytes from 0x80 up: 0xE9 counts as 233 or as -23, so each
    // such byte makes a difference of 256.
    for (std::size_t i = 0; i < 512; ++i)
        if (i < 148 || i >= 156)
            sum += b.checksum == Block::Sum::signed_bytes ? static_cast<signed char>(h[i])
                                                          : static_cast<unsigned char>(h[i]);
    if (b.checksum == Block::Sum::wrong) ++sum;
    // Writes six octal digits and a NUL at 154; the space at 155 then completes the field.
    std::snprintf(&h[148], 8, "%06o", unsigned(sum));
    h[155] = ' ';
    std::string data = b.data;
    // Rounds up to whole blocks: 0 stays 0, 1 becomes 512 and 700 becomes 1024.
    data.resize((data.size() + 511) / 512 * 512, '\0');
    return h + data;
}

// Joins the blocks in the order given and closes the archive with two blocks of NULs, the end mark
// of the format.
std::string tar(std::initializer_list<Block> blocks) {
    std::string s;
    for (const Block& b : blocks)
        s += header(b);
    return s + std::string(1024, '\0');
}

// Builds a record of the form "length key=value" and a line feed, where the length counts the
// whole record, its own digits included.
std::string pax_record(const std::string& key, const std::string& value) {
    std::string body = " " + key + "=" + value + "\n";
    std::size_t len = body.size() + 1;
    // The digits are part of the length they state, so it is searched for upwards. For path and
    // p/x.txt the body has 14 bytes: 15 does not fit, as 2 + 14 is 16, and 16 does.
    while (std::to_string(len).size() + body.size() != len)
        ++len;
    return std::to_string(len) + body;
}

struct BlockCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> members;
};

TEST(TarLister, HeaderBlockCases) {
    const std::string name100(100, 'n');
    // Twelve bytes: 0x80 marks the binary form, and the last two, 04 00, give 4 * 256 = 1024.
    const std::string base256_1024 = std::string("\x80", 1) + std::string(9, '\0') + "\x04" + '\0';
    const BlockCase cases[] = {
        {"the old way of storing a folder: type 0 and a trailing slash",
         tar({{"old/"}, {"old/f.txt", '0', {}, "f"}}),
         {"old\\", "old\\", "old\\f.txt"}},
        {"a name of exactly 100 bytes without a NUL", tar({{name100}}), {name100}},
        {"./ gives the folders .\\docs\\ and .\\",
         tar({{"./docs/a.txt"}, {"./b.txt"}}),
         {".\\docs\\", ".\\", ".\\docs\\a.txt", ".\\b.txt"}},
        {"directories, devices, FIFOs and volume labels write nothing",
         tar({{"d/", '5'}, {"dev", '3'}, {"fifo", '6'}, {"label", 'V'}, {"last"}}),
         {"last"}},
        {"contiguous files are files", tar({{"c.bin", '7', {}, "ccc"}}), {"c.bin"}},
        {"an unknown type's data is skipped",
         tar({{"odd", 'Q', {}, std::string(700, 'q')}, {"after"}}),
         {"after"}},
        {"a size without digits skips nothing",
         tar({{"a", '0', "            "}, {"b"}}),
         {"a", "b"}},
        {"a base-256 size",
         tar({{"big", '0', base256_1024, std::string(1024, 'b')}, {"after"}}),
         {"big", "after"}},
        {"a negative base-256 size ends the listing",
         tar({{"neg", '0', std::string(12, '\xFF')}, {"after"}}),
         {}},
        {"the POSIX prefix field counts only with the POSIX magic",
         tar({{"f.txt",
               '0',
               {},
               {},
               std::string("ustar\0"
                           "00",
                           8),
               "pre/fix"},
              {"g.txt", '0', {}, {}, "ustar  ", "atime-here"}}),
         {"pre\\fix\\", "pre\\", "pre\\fix\\f.txt", "g.txt"}},
        {"a GNU long name names the next entry only",
         tar({{"././@LongLink", 'L', {}, "long/name.txt"}, {"long/na"}, {"short"}}),
         {"long\\", "long\\name.txt", "short"}},
        {"a long link name is passed over",
         tar({{"././@LongLink", 'K', {}, "target"}, {"l", '2'}}),
         {"l"}},
        {"pax path and size for the next entry",
         tar({{"PaxHeaders/x", 'x', {}, pax_record("path", "p/x.txt") + pax_record("size", "1024")},
              {"x.txt", '0', "0"},
              {"hidden-in-data"},
              {"hidden-too"},
              {"after"}}),
         {"p\\", "p\\x.txt", "after"}},
        {"a global pax header is passed over",
         tar({{"g", 'g', {}, pax_record("path", "global.txt")}, {"own.txt"}}),
         {"own.txt"}},
        {"a malformed pax record is ignored",
         tar({{"x", 'x', {}, "99 path=nothing\n"}, {"own.txt"}}),
         {"own.txt"}},
        {"GNU.sparse.name wins over the placeholder path",
         tar({{"x",
               'x',
               {},
               pax_record("path", "GNUSparseFile.1/s") +
                   pax_record("GNU.sparse.name", "real/s.dat")},
              {"GNUSparseFile.1/s"}}),
         {"real\\", "real\\s.dat"}},
        {"a NUL first byte ends the listing", tar({{"a"}}) + header({"b"}), {"a"}},
        {"a line break in a stored name stays inside its line",
         tar({{"dir\nname/a\r.txt"}}),
         {"dir?name\\", "dir?name\\a?.txt"}},
        {"a file of NUL bytes writes nothing", std::string(2048, '\0'), {}},
        // GNU tar, bsdtar and Python skip no data after a directory; a sized one used to lose
        // the next member and read a header from its data.
        {"no data follows a directory that carries a size",
         tar({{"d/", '5', "00000001000"}, {"d/next.txt", '0', {}, "n"}, {"after"}}),
         {"d\\", "d\\next.txt", "after"}},
        {"a header whose checksum fails ends the listing",
         tar({{"a"}, {"b", '0', {}, {}, {}, {}, Block::Sum::wrong}, {"c"}}),
         {"a"}},
        {"a checksum of signed bytes, as old writers summed",
         tar({{"caf\xE9", '0', {}, {}, {}, {}, Block::Sum::signed_bytes}, {"next"}}),
         {"caf\xE9", "next"}},
        {"a block of data after a size too small is no member",
         [] {
             // The size says 1, so the lister looks for the next header at 1024 and finds the
             // block of g there. Its checksum field holds no valid sum, which ends the listing
             // after short.bin.
             std::string t = tar({{"short.bin", '0', "00000000001", "x"}});
             // The member's real data, a second block that looks like text, follows its one block.
             return t.substr(0, 1024) + std::string(512, 'g') + t.substr(1024);
         }(),
         {"short.bin"}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_on_bytes(ListTarArchive, kPrefix, c.bytes).lines,
                  prefixed(kPrefix, c.members));
    }
}

TEST(TarLister, SizesOfManyGigabytesSkipForward) {
    // 8 GiB in octal and in base-256: the skip runs past the end of the file and stops there.
    for (const std::string& size :
         {std::string("100000000000"), std::string("\x80\0\0\0\0\0\0\x02\0\0\0\0", 12)}) {
        // Both sizes are 2^33, whose low 32 bits are zero. A skip cut to 32 bits would land right
        // on the second header and list it.
        std::string bytes = tar({{"huge.iso", '0', size}, {"not-a-header"}});
        EXPECT_EQ(run_on_bytes(ListTarArchive, kPrefix, bytes).lines,
                  prefixed(kPrefix, {"huge.iso"}));
    }
    std::uint64_t v = 0;
    // The byte 0x02 has four bytes after it, so the value is 2 * 256^4 = 2^33, which is 8 GiB.
    ASSERT_TRUE(ParseTarSize(std::string("\x80\0\0\0\0\0\0\x02\0\0\0\0", 12).data(), 12, v));
    EXPECT_EQ(v, std::uint64_t(8) << 30);
    // Eleven sevens are 8^11 - 1 = 2^33 - 1; the space only ends the number.
    ASSERT_TRUE(ParseTarSize("77777777777 ", 12, v));
    EXPECT_EQ(v, (std::uint64_t(1) << 33) - 1);
    // In 0xBF the top bit marks the binary form and the next bit, the sign, is clear. The number
    // is therefore positive, and the parser succeeds with the largest value it can return instead
    // of wrapping.
    ASSERT_TRUE(ParseTarSize(
        std::string("\xBF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12).data(), 12, v));
    EXPECT_EQ(v, UINT64_MAX); // too large for 64 bits
}

struct OctalCase {
    std::string field;
    std::uint64_t value;
};

TEST(TarLister, ParseOctalReadsTheSizeFieldForms) {
    // Spaces are passed over while the value is 0 and end the number after that, so "0000 12"
    // gives 10 and "144 7" gives 100. A 9 is not refused: "19" is 1 * 8 + 9 = 17. Each field is
    // exactly 12 bytes, the length handed to ParseOctal.
    const OctalCase cases[] = {
        {std::string("00000000144\0", 12), 100},
        {std::string("        144\0", 12), 100},
        {std::string("0000 12\0\0\0\0\0", 12), 10}, // the space comes while the value is still 0
        {std::string("144 7\0\0\0\0\0\0\0", 12), 100},
        {std::string("19\0\0\0\0\0\0\0\0\0\0", 12), 17}, // "9" counts as nine
        {std::string("\0\0\0\0\0\0\0\0\0\0\0\0", 12), 0},
        {"777777777777", 0xFFFFFFFFFull}, // 12 digits: more than 32 bits
    };
    for (const OctalCase& c : cases)
        EXPECT_EQ(ParseOctal(c.field.data(), 12), c.value) << c.field;
}

TEST(TarLister, ReadsOnlyTheHeadersOfALargeArchive) {
    TempDir dir;
    const std::string big(8 << 20, 't');
    write_file(dir / "big.tar", tar({{"big-1.bin", '0', {}, big}, {"big-2.bin", '0', {}, big}}));
    ListerRun run = run_on_file(ListTarArchive, kPrefix, dir / "big.tar");
    EXPECT_EQ(run.lines, prefixed(kPrefix, {"big-1.bin", "big-2.bin"}));
    // The archive holds two members of 8 MiB each, so a limit of 64 KiB can only be kept by
    // seeking past the data instead of reading it.
    EXPECT_LE(run.bytes_fetched, 64u * 1024);
}

// Truncation at every offset is TruncatedArchiveListsTheMembersBeforeTheCut.
TEST(TarLister, DamagedArchivesEndTheListing) {
    int runs = 0;
    for (const TarFixture& f : tar_fixtures())
        runs += run_damaged(ListTarArchive, kPrefix, fixture_bytes(f), 3000, 0x7A5u, false);
    // A sum of zero would mean that no damaged archive was tried.
    EXPECT_GT(runs, 0);
}

} // namespace
} // namespace qv::test
