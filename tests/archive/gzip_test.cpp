// Quillvane tests: the GZIP lister, over files made by gzip, GNU tar and compress
// (tests/fixtures/archive/make-zip-tar-gzip.sh) and over hand-built headers for the fields
// gzip itself never writes (an extra field, a name holding a path).
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "archive/listers.h"
#include "lister_support.h"
#include "support/test_files.h"

namespace qv::test {
namespace {

using namespace std::string_literals;

std::string prefix_of(const std::string& file) {
    return "C:\\x\\" + file + "\\";
}

struct GzipFixture {
    const char* file;
    std::vector<std::string> members;
};

const std::vector<GzipFixture>& gzip_fixtures() {
    static const std::vector<GzipFixture> fixtures = {
        {"report.txt.gz", {"report.txt"}},
        {"renamed.gz", {"report.txt"}},   // the stored name, not the file's
        {"notes.txt.gz", {"notes.txt"}},  // gzip -n: no stored name
        {"concatenated.gz", {"one.txt"}}, // only the first member's header is read
        {"pack.tar.gz", {"pack.tar"}},    // tar -z compresses through a pipe: no stored name
        {"data.Z", {"data"}},             // compress stores no name
    };
    return fixtures;
}

TEST(GzipLister, FixturesListTheirMember) {
    for (const GzipFixture& f : gzip_fixtures()) {
        SCOPED_TRACE(f.file);
        const std::string prefix = prefix_of(f.file);
        ListerRun run =
            run_on_file(ListGzipArchive, prefix, fixture(std::string("archive/gzip/") + f.file));
        EXPECT_EQ(run.lines, prefixed(prefix, f.members));
        EXPECT_EQ(run.captions, std::vector<std::string>{prefix});
        EXPECT_EQ(run.pumps, 1); // once, after the caption
    }
}

struct NameCase {
    const char* file; // the archive's file name, which gives the prefix
    std::vector<std::string> members;
};

// Without a stored name, the member is the name the file decompresses to.
TEST(GzipLister, MemberWithoutStoredNameComesFromTheArchiveName) {
    const std::string unnamed = read_file(fixture("archive/gzip/notes.txt.gz"));
    const std::string compressed = read_file(fixture("archive/gzip/data.Z"));
    const NameCase cases[] = {
        {"a.tar.gz", {"a.tar"}},
        {"NOTES.TXT.GZ", {"NOTES.TXT"}},
        {"log.1.gzip", {"log.1"}},
        {"Report.GZip", {"Report"}},
        {"data.Z", {"data"}},
        {"old.z", {"old"}},
        {".gz", {}},
        {"no-ending", {}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string prefix = prefix_of(c.file);
        EXPECT_EQ(run_on_bytes(ListGzipArchive, prefix, unnamed).lines,
                  prefixed(prefix, c.members));
        EXPECT_EQ(run_on_bytes(ListGzipArchive, prefix, compressed).lines,
                  prefixed(prefix, c.members));
    }
    // The archive line of a file at the root of a drive.
    EXPECT_EQ(run_on_bytes(ListGzipArchive, "C:\\n.gz\\", unnamed).lines,
              std::vector<std::string>{"C:\\n.gz\\n"});
}

// A header: id, method 8, flags, time, extra flags, OS, then the optional fields.
std::string gzip_header(unsigned char flags, const std::string& fields) {
    return "\x1F\x8B\x08"s + char(flags) + "\0\0\0\0\0\x03"s + fields + "\x03\0"s;
}

struct HeaderCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> members;
};

TEST(GzipLister, HeaderCases) {
    const std::string prefix = prefix_of("report.txt.gz");
    const std::string name1500(1500, 'r');
    const HeaderCase cases[] = {
        {"a stored name", gzip_header(0x08, "report.txt\0"s), {"report.txt"}},
        {"a stored name holding a path",
         gzip_header(0x08, "docs/report.txt\0"s),
         {"docs\\", "docs\\report.txt"}},
        {"the name after an extra field",
         gzip_header(0x0C, "\x05\0"s + "AB\x01\0Z"s + "x.txt\0"s),
         {"x.txt"}},
        {"a comment and a header CRC come after the name",
         gzip_header(0x1A, "y.txt\0a comment\0\x12\x34"s),
         {"y.txt"}},
        {"a stored name of 1,500 bytes is kept whole",
         gzip_header(0x08, name1500 + '\0'),
         {name1500}},
        {"a stored name ending with a slash writes only its folders",
         gzip_header(0x08, "a/b/\0"s),
         {"a\\"}},
        {"an empty stored name is no name", gzip_header(0x08, "\0"s), {"report.txt"}},
        {"a file that ends inside the name",
         gzip_header(0x08, "").substr(0, 10) + "repo",
         {"repo"}},
        {"a line break in a stored name stays inside its line",
         gzip_header(0x08, "dir\nname/a\r.txt\0"s),
         {"dir?name\\", "dir?name\\a?.txt"}},
        {"not a GZIP file", "PK\x03\x04 something else", {}},
        {"an empty file", "", {}},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_on_bytes(ListGzipArchive, prefix, c.bytes).lines,
                  prefixed(prefix, c.members));
    }
}

TEST(GzipLister, DamagedFilesEndTheListing) {
    int runs = 0;
    for (const GzipFixture& f : gzip_fixtures())
        runs += run_damaged(ListGzipArchive, prefix_of(f.file),
                            read_file(fixture(std::string("archive/gzip/") + f.file)), 2000, 0x62u);
    EXPECT_GT(runs, 0);
}

} // namespace
} // namespace qv::test
