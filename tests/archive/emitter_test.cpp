// Quillvane tests: the emitter every archive lister writes through.
#include <gtest/gtest.h>

#include "archive/emitter.h"
#include "support/test_files.h"

using namespace qv;

namespace {

// Runs members through the emitter as a lister does (file members get a member line: here
// every path not ending with a backslash) and returns the catalog lines.
std::vector<std::string> emit(std::string_view prefix,
                              const std::vector<std::string>& stored_names) {
    CatalogWriter out;
    FreeArchiveDirList();
    for (std::string name : stored_names) {
        SlashesToBackslashes(name.data(), name.size());
        std::string_view path = member_path_of(name.data(), name.size());
        EmitImpliedFolders(out, prefix, path);
        if (!path.empty() && path.back() != '\\') WriteMemberLine(out, prefix, path);
    }
    FreeArchiveDirList();
    return test::split_crlf(out.bytes());
}

} // namespace

TEST(Emitter, WorkedExampleOfPackZip) {
    EXPECT_EQ(emit("C:\\x\\pack.zip\\",
                   {"docs/a.txt", "docs/sub/b.txt", "docs/sub/", "Docs/c.txt", "readme.txt"}),
              (std::vector<std::string>{
                  "C:\\x\\pack.zip\\docs\\",
                  "C:\\x\\pack.zip\\docs\\a.txt",
                  "C:\\x\\pack.zip\\docs\\sub\\",
                  "C:\\x\\pack.zip\\docs\\sub\\b.txt",
                  "C:\\x\\pack.zip\\Docs\\c.txt",
                  "C:\\x\\pack.zip\\readme.txt",
              }));
    // Deepest folder first when a member is the first of its folders.
    EXPECT_EQ(emit("P\\", {"docs/sub/b.txt"}),
              (std::vector<std::string>{"P\\docs\\sub\\", "P\\docs\\", "P\\docs\\sub\\b.txt"}));
}

TEST(Emitter, EdgeCasesOfMemberPaths) {
    struct Row {
        const char* name;
        std::vector<std::string> stored;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"no backslash", {"readme.txt"}, {"P\\readme.txt"}},
        {"leading slash", {"/a.txt"}, {"P\\\\", "P\\\\a.txt"}},
        {"dot folder",
         {"./docs/a.txt", "./b.txt"},
         {"P\\.\\docs\\", "P\\.\\", "P\\.\\docs\\a.txt", "P\\.\\b.txt"}},
        {"double slash", {"a//b"}, {"P\\a\\\\", "P\\a\\\\b"}},
        {"folder entry alone", {"docs/"}, {}},
        {"folder met again later",
         {"docs/a", "readme.txt", "docs/b"},
         {"P\\docs\\", "P\\docs\\a", "P\\readme.txt", "P\\docs\\b"}},
        {"one spelling per folder",
         {"Docs/a", "DOCS/b"},
         {"P\\Docs\\", "P\\Docs\\a", "P\\DOCS\\b"}},
        {"empty path", {""}, {}},
        {"bytes after a NUL are not part of the path",
         {std::string("a/b\0c/d", 7)},
         {"P\\a\\", "P\\a\\b"}},
        {"only ASCII letters fold",
         {"\xC3\xA9/x", "\xC3\x89/y"},
         {"P\\\xC3\xA9\\", "P\\\xC3\xA9\\x", "P\\\xC3\x89\\", "P\\\xC3\x89\\y"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(emit("P\\", r.stored), r.lines) << r.name;
}

TEST(Emitter, StoredLineBreaksCannotStartALineOfTheirOwn) {
    // A member named so that its second half looks like a file of the disk.
    EXPECT_EQ(emit("C:\\a.zip\\", {"evil\r\nC:\\fake.txt", "dir\n/x"}),
              (std::vector<std::string>{"C:\\a.zip\\evil??C:\\", "C:\\a.zip\\evil??C:\\fake.txt",
                                        "C:\\a.zip\\dir?\\", "C:\\a.zip\\dir?\\x"}));
}

TEST(Emitter, EachArchiveStartsWithAnEmptyList) {
    CatalogWriter out;
    EmitImpliedFolders(out, "A\\", "docs\\x");
    EXPECT_TRUE(IsInArchiveDirList("DOCS\\"));
    EXPECT_FALSE(IsInArchiveDirList("docs"));
    FreeArchiveDirList();
    EXPECT_EQ(ArchiveDirList, nullptr);
    EXPECT_FALSE(IsInArchiveDirList("docs\\"));
    EmitImpliedFolders(out, "B\\", "docs\\y");
    EXPECT_EQ(test::split_crlf(out.bytes()), (std::vector<std::string>{"A\\docs\\", "B\\docs\\"}));
    ASSERT_NE(ArchiveDirList, nullptr);
    EXPECT_EQ(ArchiveDirList->name, "docs\\");
    FreeArchiveDirList();
}

// The line limit of a compressed archive counts implied folder and member lines alike, and ends
// with the archive.
TEST(Emitter, TheLineLimitOfAnArchiveStopsItsLinesAndEndsWithIt) {
    CatalogWriter out;
    FreeArchiveDirList();
    LimitArchiveLines(3);
    EmitImpliedFolders(out, "P\\", "a\\b\\c.txt"); // two folder lines
    WriteMemberLine(out, "P\\", "a\\b\\c.txt");    // the third line
    EXPECT_TRUE(ArchiveLineLimitReached());
    WriteMemberLine(out, "P\\", "d.txt");
    EmitImpliedFolders(out, "P\\", "e\\f.txt");
    EXPECT_EQ(test::split_crlf(out.bytes()),
              (std::vector<std::string>{"P\\a\\b\\", "P\\a\\", "P\\a\\b\\c.txt"}));
    FreeArchiveDirList();
    EXPECT_FALSE(ArchiveLineLimitReached());
    WriteMemberLine(out, "Q\\", "g.txt");
    EXPECT_EQ(test::split_crlf(out.bytes()).back(), "Q\\g.txt");
}
