// Quillvane tests: the text-mode catalog writer and the 540-byte catalog line reader.
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "catalog/catalog_stream.h"
#include "support/test_files.h"

using namespace qv;
using qv::test::TempDir;

namespace {
// Checks the catalog writer and the line reader against real files in temporary folders. A writer
// is opened on a folder and a name, takes text through line or write, and puts the catalog in
// place only when commit succeeds; the tests list the folder to see that nothing else is left
// there. A reader hands out pieces through next until it returns false, and read_all gathers them
// for comparison. The test of a failed write does its writing in a forked child.
std::vector<std::string> dir_entries(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Owns a copy of a piece's text, so that results can be kept while the reader moves on to the next
// piece.
struct Read {
    std::string text;
    bool line_end;
    bool operator==(const Read&) const = default;
};

std::vector<Read> read_all(CatalogLineReader& reader) {
    std::vector<Read> out;
    CatalogPiece piece;
    while (reader.next(piece))
        out.push_back({std::string(piece.text), piece.line_end});
    return out;
}
} // namespace

TEST(CatalogWriter, WritesCrLfAndReplacesTheOldCatalogOnlyOnCommit) {
    TempDir dir;
    test::write_file(dir / "WORK(c).qvl", "old catalog\r\n");
    {
        CatalogWriter out;
        ASSERT_TRUE(out.open_file(dir.path(), "WORK(c).qvl"));
        out.line("C:\\docs", "\\");
        out.write("C:\\a.txt\nC:\\b.txt\n");
        // Until the commit the old catalog is untouched.
        EXPECT_EQ(test::read_file(dir / "WORK(c).qvl"), "old catalog\r\n");
        // One line comes from line and two from the line feeds in the text given to write.
        EXPECT_EQ(out.lines_written(), 3u);
        ASSERT_TRUE(out.commit());
    }
    EXPECT_EQ(test::read_file(dir / "WORK(c).qvl"), "C:\\docs\\\r\nC:\\a.txt\r\nC:\\b.txt\r\n");
    EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"WORK(c).qvl"});
}

TEST(CatalogWriter, AbandonedOrRefusedCatalogsLeaveNothingBehind) {
    TempDir dir;
    test::write_file(dir / "WORK(c).qvl", "old\r\n");
    {
        CatalogWriter out;
        ASSERT_TRUE(out.open_file(dir.path(), "WORK(c).qvl"));
        out.line("C:\\new");
    } // destroyed without commit: the scan was interrupted
    EXPECT_EQ(test::read_file(dir / "WORK(c).qvl"), "old\r\n");
    CatalogWriter out;
    // A label holding "/" can never name a file in another folder.
    EXPECT_FALSE(out.open_file(dir.path(), "../evil(c).qvl"));
    EXPECT_FALSE(out.open_file(dir.path(), "a/b(c).qvl"));
    EXPECT_FALSE(out.open_file(dir / "missing", "x(c).qvl"));
    EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"WORK(c).qvl"});
}

TEST(CatalogWriter, CatalogsGetTheModeOfAnOrdinaryFile) {
    TempDir dir;
    // The umask belongs to the whole process, so it is set for this check and put back after the
    // commit. With 022 an ordinary 0666 file becomes 0644.
    mode_t old = ::umask(022);
    CatalogWriter out;
    ASSERT_TRUE(out.open_file(dir.path(), "M(c).qvl"));
    ASSERT_TRUE(out.commit());
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat((dir / "M(c).qvl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(CatalogWriter, FailedWriteKeepsThePreviousCatalog) {
    // Writes fail once the file would grow past a small limit, as on a full disk.
    TempDir dir;
    test::write_file(dir / "W(c).qvl", "kept\r\n");
    // File size limits apply to a whole process, so the limit is set in a child and the test
    // runner keeps its own.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With the signal ignored, a write past 4096 bytes fails with an error instead of ending
        // the child.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CatalogWriter out;
        // Exit status 2 means the writer did not open, 1 that commit claimed success, 0 that it
        // reported the failure. _exit skips the test runner's exit handlers in the child.
        if (!out.open_file(dir.path(), "W(c).qvl")) ::_exit(2);
        // Each line takes 35 bytes with its CR LF, so the loop asks for 3,500,000 bytes and passes
        // the limit early.
        for (int i = 0; i < 100000; ++i)
            out.line("C:\\some folder\\some file name.txt");
        ::_exit(out.commit() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as success";
    EXPECT_EQ(test::read_file(dir / "W(c).qvl"), "kept\r\n");
    EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"W(c).qvl"});
}

TEST(CatalogLineReader, ReadsLinesAsFgetsWith540BytesDoes) {
    // A 540-byte fgets buffer holds 539 characters and a closing null, and CR LF counts as one
    // character. So 538 characters and the line end fit in one read, 539 leave the line end for
    // the next, and 600 split into 539 and 61.
    const std::string l538(538, 'a'), l539(539, 'b'), l600(600, 'c'), l1078(1078, 'd');
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<Read> reads;
    };
    const Row rows[] = {
        {"crlf lines", "C:\\a\r\nC:\\b\\\r\n", {{"C:\\a", true}, {"C:\\b\\", true}}},
        {"bare lf also ends a line", "x\ny\n", {{"x", true}, {"y", true}}},
        {"last line without line end keeps every character",
         "C:\\a\r\nC:\\last",
         {{"C:\\a", true}, {"C:\\last", false}}},
        {"lone cr is text", "a\rb\r\n", {{"a\rb", true}}},
        {"cr cr lf keeps one cr", "a\r\r\n", {{"a\r", true}}},
        {"empty line", "\r\n", {{"", true}}},
        {"empty file", "", {}},
        {"538 characters read whole", l538 + "\r\n", {{l538, true}}},
        {"539 characters: the line end comes alone", l539 + "\r\n", {{l539, false}, {"", true}}},
        {"600 characters in two pieces",
         l600 + "\r\nz\r\n",
         {{std::string(539, 'c'), false}, {std::string(61, 'c'), true}, {"z", true}}},
        {"1078 characters: two full pieces and the line end",
         l1078 + "\r\n",
         {{std::string(539, 'd'), false}, {std::string(539, 'd'), false}, {"", true}}},
    };
    TempDir dir;
    for (const Row& r : rows) {
        // The same bytes go through the reader from memory and from a file, and both must cut them
        // alike.
        CatalogLineReader memory{std::string_view(r.bytes)};
        EXPECT_EQ(read_all(memory), r.reads) << r.name;
        test::write_file(dir / "c.qvl", r.bytes);
        CatalogLineReader file(dir / "c.qvl");
        EXPECT_EQ(read_all(file), r.reads) << r.name << " (file)";
    }
}

TEST(CatalogLineReader, RoundTripsAWrittenCatalogAcrossBufferBoundaries) {
    TempDir dir;
    std::vector<std::string> lines;
    // Lengths vary with i, so line ends fall at many different offsets of a buffer, not at one
    // repeating place.
    for (int i = 0; i < 60000; ++i)
        lines.push_back("C:\\folder" + std::to_string(i % 97) + "\\file " +
                        std::string(i % 50, 'x') + std::to_string(i));
    CatalogWriter out;
    ASSERT_TRUE(out.open_file(dir.path(), "R(c).qvl"));
    for (const auto& l : lines)
        out.line(l);
    ASSERT_TRUE(out.commit());
    CatalogLineReader in(dir / "R(c).qvl");
    ASSERT_TRUE(in.is_open());
    std::size_t i = 0;
    CatalogPiece piece;
    while (in.next(piece)) {
        ASSERT_LT(i, lines.size());
        EXPECT_TRUE(piece.line_end);
        EXPECT_EQ(piece.text, lines[i]);
        ++i;
    }
    // The check inside the loop catches extra lines, this one catches missing lines.
    EXPECT_EQ(i, lines.size());
}

TEST(CatalogLineReader, UnreadableOrNonFileCatalogsReadAsEmpty) {
    TempDir dir;
    ::mkdir((dir / "d.qvl").c_str(), 0755);
    CatalogLineReader as_dir(dir / "d.qvl");
    CatalogPiece piece;
    // On Linux a folder can be opened for reading but reading from it fails, so this checks next
    // and not is_open.
    EXPECT_FALSE(as_dir.next(piece));
    CatalogLineReader missing(dir / "missing.qvl");
    EXPECT_FALSE(missing.is_open());
    EXPECT_FALSE(missing.next(piece));
}
