// Quillvane tests: catalog names, levels, discovery, removal and renaming.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "catalog/catalog_file.h"
#include "support/test_files.h"

using namespace qv;
using qv::test::TempDir;

// Pins how catalogs are named, measured, found, deleted and renamed. The first two tests are
// tables of plain calls that touch no files; the other three build their files in a temporary
// folder of their own. The tests of removal and renaming also make that folder the current one,
// since they pass bare file names.
TEST(CatalogName, LabelOrSerialThenDriveLetter) {
    struct Row {
        const char* label;
        std::uint32_t serial;
        char letter;
        const char* expected;
    };
    const Row rows[] = {
        {"MYDISK", 99, 'c', "MYDISK(c).qvl"},
        {"", 1234, 'a', "1234(a).qvl"},
        {"", 0xABCD1234u, 'd', "2882343476(d).qvl"}, // above 2^31: unsigned, never negative
        {"", 0, 'e', "0(e).qvl"},
        {"WORK", 0, 'c', "WORK(c).qvl"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(catalog_file_name(r.label, r.serial, r.letter), r.expected);
}

TEST(CatalogLine, LevelCountsBackslashesFollowedByACharacter) {
    struct Row {
        const char* line;
        int level;
    };
    // The worked example of a scan of disk WORK.
    const Row rows[] = {
        {"C:\\autoexec.bat", 1},
        {"C:\\docs\\", 1},
        {"C:\\docs\\letter.txt", 2},
        {"C:\\docs\\old.zip\\", 2},
        {"C:\\docs\\old.zip\\2019\\jan\\", 4},
        {"C:\\docs\\old.zip\\2019\\", 3},
        {"C:\\docs\\old.zip\\2019\\jan\\notes.txt", 5},
        {"C:\\docs\\old.zip\\readme.txt", 3},
        {"C:\\games\\", 1},
        {"C:\\backup.r00\\photo.jpg", 2},
        {"Unknown", 0},
        {"Unknown\\", 0},
        {"", 0},
        {"\\\\", 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(line_level(r.line), r.level) << r.line;
}

TEST(CatalogDirectory, DiscoveryMatchesQvlInAnyCaseDirectoriesIncluded) {
    TempDir dir;
    for (const char* name :
         {"A(c).qvl", "B(d).QVL", "c.Qvl", "notes.txt", "x.qvl.bak", ".qvl", "qvl"})
        test::write_file(dir / name, "");
    ::mkdir((dir / "folder.qvl").c_str(), 0755);
    std::vector<std::string> found = find_catalog_files(dir.path());
    // The order in which a folder is read is not fixed, so the names are sorted to match the byte
    // order of the expected list.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::string>{".qvl", "A(c).qvl", "B(d).QVL", "c.Qvl", "folder.qvl"}));
    // A folder that is not there gives an empty list, the same answer as one without catalogs.
    EXPECT_TRUE(find_catalog_files(dir / "missing").empty());
}

TEST(CatalogDirectory, RemoveDeletesFilesButNeverDirectories) {
    TempDir dir;
    test::ChangeDir cd(dir.path());
    test::write_file("A(c).qvl", "C:\\x\r\n");
    ::mkdir("folder.qvl", 0755);
    EXPECT_TRUE(remove_catalog_file("A(c).qvl"));
    EXPECT_FALSE(test::exists("A(c).qvl"));
    // A name that discovery lists can still be a folder, so removal has to refuse it and report
    // false.
    EXPECT_FALSE(remove_catalog_file("folder.qvl"));
    EXPECT_TRUE(test::exists("folder.qvl"));
    EXPECT_FALSE(remove_catalog_file(""));
}

TEST(CatalogDirectory, RenameOntoAnExistingCatalogKeepsBoth) {
    TempDir dir;
    test::ChangeDir cd(dir.path());
    test::write_file("A(c).qvl", "first\r\n");
    test::write_file("B(c).qvl", "second\r\n");
    // The target exists, so the call must fail without touching either file; the two reads below
    // show both contents intact.
    EXPECT_FALSE(rename_catalog_file("A(c).qvl", "B(c).qvl"));
    EXPECT_EQ(test::read_file("A(c).qvl"), "first\r\n");
    EXPECT_EQ(test::read_file("B(c).qvl"), "second\r\n");

    EXPECT_TRUE(rename_catalog_file("A(c).qvl", "Holiday(c).qvl"));
    EXPECT_EQ(test::read_file("Holiday(c).qvl"), "first\r\n");
    EXPECT_FALSE(test::exists("A(c).qvl"));
    // No extension is added: the file stays, but is no longer a catalog.
    EXPECT_TRUE(rename_catalog_file("Holiday(c).qvl", "Holiday"));
    // Holiday is still in the folder but is not counted.
    EXPECT_TRUE(find_catalog_files(".").size() == 1); // B(c).qvl
    EXPECT_FALSE(rename_catalog_file("B(c).qvl", ""));
}
