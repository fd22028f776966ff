// Quillvane tests: the browse path, the folder-level fill, the list order and the export rule.
#include "browser/folder_level.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "browser/work_catalog.h"
#include "catalog/catalog_file.h"
#include "catalog/catalog_stream.h"
#include "support/locales.h"
#include "support/test_files.h"

using qv::test::kWorkCatalog;

namespace qv {
namespace {

using Entries = std::vector<std::string>;

// A catalog directory holding one catalog, current for the lifetime of the object.
class CatalogDir {
  public:
    // The new directory becomes the current one, so a test can name its catalog by the bare file
    // name, as the first node of a BrowsePath.
    CatalogDir(const std::string& name, std::string_view bytes) : cd_(dir_.path()) {
        test::write_file(dir_ / name, bytes);
    }
    const test::TempDir& dir() const { return dir_; }

  private:
    // Must stay declared before cd_: members are built in declaration order and cd_ needs this
    // path. They are destroyed in reverse, so cd_ is gone before the directory object is.
    test::TempDir dir_{"qvbrowse"};
    test::ChangeDir cd_;
};

// The first name is the catalog node and the rest are folders, each with its closing backslash.
// Entries are sorted here because the fill itself is not relied on for list order.
FolderLevel fill(std::initializer_list<const char*> names) {
    BrowsePath path;
    for (const char* name : names)
        path.append(name);
    FolderLevel level = fill_folder_level(path);
    sort_list_items(level.entries);
    return level;
}

TEST(FolderLevel, WalksTheExampleDiskTopDocsAndArchive) {
    CatalogDir catalogs("WORK(c).qvl", kWorkCatalog);

    FolderLevel top = fill({"WORK(c).qvl"});
    EXPECT_TRUE(top.catalog_read);
    EXPECT_EQ(top.folder_path, "C:\\");
    EXPECT_EQ(top.entries, (Entries{"autoexec.bat", "backup.r00\\", "docs\\", "games\\"}));

    FolderLevel docs = fill({"WORK(c).qvl", "docs\\"});
    EXPECT_EQ(docs.folder_path, "C:\\docs\\");
    EXPECT_EQ(docs.entries, (Entries{"letter.txt", "old.zip\\", "setup.cab\\"}));

    FolderLevel zip = fill({"WORK(c).qvl", "docs\\", "old.zip\\"});
    EXPECT_EQ(zip.folder_path, "C:\\docs\\old.zip\\");
    EXPECT_EQ(zip.entries, (Entries{"2019\\", "readme.txt"}));

    EXPECT_EQ(fill({"WORK(c).qvl", "docs\\", "setup.cab\\"}).entries, Entries{});
    EXPECT_EQ(fill({"WORK(c).qvl", "docs\\", "old.zip\\", "2019\\", "jan\\"}).entries,
              Entries{"notes.txt"});
}

TEST(BrowsePath, GrowsAndShrinksAtTheEnd) {
    BrowsePath path;
    EXPECT_TRUE(path.empty());
    path.remove_last(); // nothing to remove: no effect
    path.append("WORK(c).qvl");
    path.append("WINDOWS\\");
    path.append("SYSTEM\\");
    // The catalog node counts towards the length but not towards the folder path: three nodes give
    // "C:\" plus only two folders.
    EXPECT_EQ(path.length(), 3u);
    EXPECT_EQ(current_folder_path("C:\\", path), "C:\\WINDOWS\\SYSTEM\\");
    path.remove_last();
    EXPECT_EQ(current_folder_path("C:\\", path), "C:\\WINDOWS\\");
    path.remove_last();
    path.remove_last();
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(path.first(), nullptr);
}

// One catalog and the single level asked of it. The catalog is a C string, so its bytes end at the
// first zero byte.
struct LevelCase {
    const char* name;
    const char* catalog;
    std::vector<const char*> folders; // nodes after the catalog node
    const char* folder_path;
    Entries entries; // in the list's order
};

// GoogleTest finds this overload through the argument's namespace and prints the case by its name
// instead of dumping its bytes.
void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelCases : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelCases, ListsExactlyTheLevel) {
    const LevelCase& c = GetParam();
    CatalogDir catalogs("D(c).qvl", c.catalog);
    BrowsePath path;
    path.append("D(c).qvl");
    for (const char* folder : c.folders)
        path.append(folder);
    FolderLevel level = fill_folder_level(path);
    sort_list_items(level.entries);
    EXPECT_TRUE(level.catalog_read);
    EXPECT_EQ(level.folder_path, c.folder_path);
    EXPECT_EQ(level.entries, c.entries);
}

// Folder paths keep their closing backslash, which is what separates neighbours: "C:\WIN\" is no
// prefix of "C:\WINDOWS\b.txt", while "C:\WIN" would be. The root comes from the first three
// characters of the first line, whatever they are, hence "Unk" for "Unknown\" and "C:" for a line
// of two characters. "C:\a\\" is missing from the top level because it lies one level deeper, as
// an entry "\" inside a\.
const LevelCase kLevelCases[] = {
    {"WinBesideWindows",
     "C:\\WIN\\\r\nC:\\WIN\\a.txt\r\nC:\\WINDOWS\\\r\nC:\\WINDOWS\\b.txt\r\nC:\\WINDOWSX\r\n",
     {"WIN\\"},
     "C:\\WIN\\",
     {"a.txt"}},
    {"PrefixIgnoresLetterCase",
     "C:\\WINDOWS\\\r\nc:\\windows\\x\r\nC:\\Windows\\SYSTEM\\\r\nC:\\WINDOWS\\y\r\n",
     {"WINDOWS\\"},
     "C:\\WINDOWS\\",
     {"SYSTEM\\", "x", "y"}},
    {"LevelZeroLinesNeverListed",
     "C:\\a\r\n\r\nC:\\\r\nC:\r\nC:\\b\\\r\n",
     {},
     "C:\\",
     {"a", "b\\"}},
    {"RepeatedLineListedTwice", "C:\\x\r\nC:\\x\r\nC:\\y\r\n", {}, "C:\\", {"x", "x", "y"}},
    {"UnknownFirstLineListsNothing",
     "Unknown\\\r\nC:\\a\r\nC:\\b\\\r\nC:\\b\\c\r\n",
     {},
     "Unk",
     {}},
    {"ShortFirstLineListsNothing", "C:\r\nC:\\a\r\n", {}, "C:", {}},
    {"EmptyFirstLineListsNothing", "\r\nC:\\a\r\n", {}, "", {}},
    {"EmptyCatalog", "", {}, "", {}},
    {"FolderEndsInTwoBackslashes", "C:\\a\\\\\r\n", {}, "C:\\", {}},
    {"ArchiveIsEnteredLikeAFolder",
     "C:\\DATA.ZIP\\\r\nC:\\DATA.ZIP\\in\\\r\nC:\\DATA.ZIP\\in\\deep.txt\r\nC:\\DATA.ZIP\\top."
     "txt\r\n",
     {"DATA.ZIP\\"},
     "C:\\DATA.ZIP\\",
     {"in\\", "top.txt"}},
    // A last line without a line end keeps its last character.
    {"LastLineWithoutLineEndKeepsItsName",
     "C:\\docs\\\r\nC:\\docs\\letter.txt\r\nC:\\docs\\notes.txt",
     {"docs\\"},
     "C:\\docs\\",
     {"letter.txt", "notes.txt"}},
    {"LastFolderLineWithoutLineEnd", "C:\\a\r\nC:\\games\\", {}, "C:\\", {"a", "games\\"}},
    {"BareLineFeedsEndLinesToo", "C:\\a\nC:\\b\\\n", {}, "C:\\", {"a", "b\\"}},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Browse, LevelCases, ::testing::ValuesIn(kLevelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FolderLevel, OverlongLineComesInPiecesThatKeepTheirCharacters) {
    // 600 characters: the line buffer returns 539, then 61 with the line end. Each piece is a
    // line of its own; neither loses a character.
    std::string name(600 - 3, 'n');
    // The name starts after the three characters of "C:\", so its index 535 is the 539th character
    // of the line. A Z among the n's shows whether exactly that character survives the cut.
    name[539 - 3 - 1] = 'Z'; // the last character of the first piece
    std::string catalog = "C:\\first\r\nC:\\" + name + "\r\n";
    CatalogDir catalogs("D(c).qvl", catalog);
    FolderLevel top = fill({"D(c).qvl"});
    // The first piece is "C:\" + 536 characters ending in Z; the second piece has no drive
    // root and so is no entry.
    EXPECT_EQ(top.entries, (Entries{"first", name.substr(0, 536)}));
    EXPECT_EQ(top.entries[1].back(), 'Z');
}

TEST(FolderLevel, CatalogThatVanishedListsNothing) {
    CatalogDir catalogs("WORK(c).qvl", kWorkCatalog);
    ASSERT_TRUE(remove_catalog_file("WORK(c).qvl"));
    FolderLevel docs = fill({"WORK(c).qvl", "docs\\"});
    EXPECT_FALSE(docs.catalog_read);
    EXPECT_EQ(docs.entries, Entries{});
    EXPECT_EQ(docs.folder_path, "docs\\"); // no drive root without a first line
}

// On Linux a directory can be opened for reading and only the read itself fails, so a successful
// open is not proof of a readable catalog.
TEST(FolderLevel, DirectoryNamedLikeACatalogListsNothing) {
    test::TempDir dir("qvbrowse");
    test::ChangeDir cd(dir.path());
    ASSERT_EQ(::mkdir("X(d).qvl", 0755), 0);
    FolderLevel top = fill({"X(d).qvl"});
    EXPECT_FALSE(top.catalog_read);
    EXPECT_EQ(top.entries, Entries{});
}

// The plain algorithm, one piece of the catalog reader at a time: the reference the fast
// scan must agree with.
Entries reference_level(std::string_view bytes, std::string_view folder, std::size_t level) {
    Entries out;
    CatalogLineReader reader(bytes);
    CatalogPiece piece;
    while (reader.next(piece)) {
        std::string_view t = piece.text;
        // The size check must come before the loop below, which indexes the piece by positions in
        // the folder text.
        if (static_cast<std::size_t>(line_level(t)) != level || t.size() < folder.size()) continue;
        bool same = true;
        // Letters are compared without case. The cast to unsigned char is needed because
        // std::tolower is undefined for negative values, which bytes above 127 can be where char
        // is signed.
        for (std::size_t i = 0; i < folder.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(t[i])) ==
                   std::tolower(static_cast<unsigned char>(folder[i]));
        if (!same) continue;
        // The last character is left out of the search so that a folder's closing backslash is not
        // taken for the separator: "C:\docs\" is searched as "C:\docs", the hit is at 2, and the
        // entry is "docs\". Without any hit, npos + 1 wraps to 0 and the whole piece is the entry.
        std::size_t last = t.substr(0, t.size() - 1).rfind('\\');
        out.emplace_back(t.substr(last + 1));
    }
    return out;
}

TEST(FolderLevel, ScanAgreesWithTheLineReaderOnRandomCatalogs) {
    // Lines around the line buffer's limits, lines longer than a read block, CR LF and bare
    // LF, lone CRs, backslash runs and letter case, with and without a last line end.
    std::mt19937 random(12345);
    // The line buffer returns at most 539 characters, so 537 to 541 lie around one full piece and
    // 1077 to 1079 around two.
    const std::vector<std::size_t> lengths = {0,   1,   2,    3,    60,   537,  538, 539,
                                              540, 541, 1077, 1078, 1079, 3000, 5000};
    // Three of the eight characters are backslashes, which makes runs of them and deep levels
    // frequent.
    const std::string alphabet = "aB\\\\\\x.\r";
    test::TempDir dir("qvscan");
    for (int round = 0; round < 40; ++round) {
        std::string bytes;
        const int lines = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < lines; ++i) {
            std::size_t n = lengths[random() % lengths.size()];
            if (random() % 3 == 0) n = random() % 80;
            // One line in four starts with "c:\A\", which the queries for "C:\a\" can match only
            // without regard to case. The loop below only lengthens, so a smaller n leaves the
            // bare prefix.
            std::string line = random() % 4 ? "C:\\" : "c:\\A\\";
            while (line.size() < n)
                line += alphabet[random() % alphabet.size()];
            bytes += line;
            // Every line but the last gets a line end; the last gets one about half the time.
            // About one end in five is a bare LF.
            if (i + 1 < lines || random() % 2) bytes += random() % 5 ? "\r\n" : "\n";
        }
        const std::string file = dir / "R(c).qvl";
        test::write_file(file, bytes);
        struct Query {
            const char* folder;
            std::size_t level;
        };
        // The empty folder is a prefix of everything, so that query selects by level alone and
        // also takes later pieces of overlong lines, which have no drive root.
        for (Query q : {Query{"C:\\", 1}, Query{"C:\\", 2}, Query{"C:\\a\\", 2},
                        Query{"C:\\a\\\\", 3}, Query{"", 1}}) {
            Entries expected = reference_level(bytes, q.folder, q.level);
            for (std::size_t block :
                 {std::size_t(0), std::size_t(64), std::size_t(700), std::size_t(4096)}) {
                Entries got;
                ASSERT_TRUE(scan_level_entries(file, q.folder, q.level, got, block));
                ASSERT_EQ(got, expected) << "round " << round << " folder " << q.folder << " level "
                                         << q.level << " block " << block;
            }
        }
    }
}

// The place of a hit is the browse path a walk down takes: opening each of its folders in
// turn lists the hit's entry at the end.
TEST(HitPlace, IsTheWalkDownToTheLevelThatListsTheHit) {
    struct Case {
        const char* name;
        const char* path;
        Entries folders;
    };
    // The path is cut after each backslash once the root is off: "C:\a\\b" gives "a\", then "\"
    // for the empty name between the two backslashes, then "b\". A path of just "C:" gives no
    // folders.
    const Case cases[] = {
        {"autoexec.bat", "C:", {}},
        {"notes.txt", "C:\\docs\\old.zip\\2019\\jan", {"docs\\", "old.zip\\", "2019\\", "jan\\"}},
        {"old.zip\\", "C:\\docs", {"docs\\"}},
        {"docs\\", "C:", {}},
        {"photo.jpg", "C:\\backup.r00", {"backup.r00\\"}},
        {"x.txt", "C:\\a\\\\b", {"a\\", "\\", "b\\"}}, // a folder named by a doubled backslash
        {"Unknown", "", {}},
    };
    std::string catalog = kWorkCatalog;
    // Each folder on the way to x.txt has a line of its own, because the walk below looks for
    // every folder in its parent's list before opening it.
    catalog += "C:\\a\\\r\nC:\\a\\\\\r\nC:\\a\\\\b\\\r\nC:\\a\\\\b\\x.txt\r\n";
    test::TempDir dir;
    test::write_file(dir / "WORK(c).qvl", catalog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HitPlace place = hit_place(c.name, c.path);
        EXPECT_EQ(place.folders, c.folders);
        EXPECT_EQ(place.entry, c.name);
        if (std::string_view(c.name) == "Unknown") continue; // a line no level lists
        BrowsePath path;
        // The catalog node may carry a directory, so this test needs no change of the current one.
        path.append(dir / "WORK(c).qvl");
        for (const std::string& folder : place.folders) {
            const Entries level = fill_folder_level(path).entries;
            ASSERT_NE(std::find(level.begin(), level.end(), folder), level.end()) << folder;
            path.append(folder);
        }
        const Entries level = fill_folder_level(path).entries;
        EXPECT_NE(std::find(level.begin(), level.end(), place.entry), level.end());
    }
}

TEST(ListOrder, IgnoresLetterCaseInTheCollationOfLcCollate) {
    ASSERT_EQ(test::provide_test_locales(), std::vector<std::string>{});
    for (const test::LocaleOrder& row : test::kListOrders) {
        // Lives for one pass of the loop, so the sort and the single comparisons below run under
        // the same locale settings.
        test::UserLocale use(row.lang, row.lc_collate, row.lc_all, row.lc_messages);
        Entries items = test::kListItems;
        sort_list_items(items);
        EXPECT_EQ(items, row.order) << describe(row);
        // The comparison of single items (a sorted insertion) agrees, and the order is total.
        for (std::size_t i = 0; i + 1 < row.order.size(); ++i) {
            // Neighbours are compared both ways: the first must be less and the reverse must not,
            // so two different items never count as equal, even if they differ only in case.
            EXPECT_TRUE(list_item_less(row.order[i], row.order[i + 1])) << describe(row) << i;
            EXPECT_FALSE(list_item_less(row.order[i + 1], row.order[i])) << describe(row) << i;
        }
    }
}

struct ExportCase {
    const char* name;
    bool disk_list_level;
    // In order: take files, take folders, put the caption before each line. An item counts as a
    // folder by its closing backslash, so {true, false, false} keeps only autoexec.bat.
    ExportMarks marks;
    Entries lines;
};

void PrintTo(const ExportCase& c, std::ostream* os) {
    *os << c.name;
}

class ExportCases : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportCases, TakesTheMarkedItemsInListOrder) {
    const ExportCase& c = GetParam();
    const Entries folder_items = {"autoexec.bat", "backup.r00\\", "docs\\", "games\\"};
    const Entries disk_items = {"DATA(d).qvl", "WORK(c).qvl"};
    const Entries& items = c.disk_list_level ? disk_items : folder_items;
    // The caption is joined to the item as it stands, with no separator added: "C:\" gives
    // "C:\docs\", and the disk list gives "Scanned Disks:WORK(c).qvl".
    const char* caption = c.disk_list_level ? "Scanned Disks:" : "C:\\";
    EXPECT_EQ(build_export_list(items, c.disk_list_level, c.marks, caption), c.lines);
}

// At the disk list level the first two marks have no effect, but the third still does: {false,
// false, false} lists both catalogs plainly and {false, true, true} lists them with the caption.
const ExportCase kExportCases[] = {
    {"FolderBoth",
     false,
     {true, true, false},
     {"autoexec.bat", "backup.r00\\", "docs\\", "games\\"}},
    {"FolderFilesOnly", false, {true, false, false}, {"autoexec.bat"}},
    {"FolderFoldersOnly", false, {false, true, false}, {"backup.r00\\", "docs\\", "games\\"}},
    {"FolderNeither", false, {false, false, false}, {}},
    {"FolderBothFullPaths",
     false,
     {true, true, true},
     {"C:\\autoexec.bat", "C:\\backup.r00\\", "C:\\docs\\", "C:\\games\\"}},
    {"FolderFoldersFullPaths",
     false,
     {false, true, true},
     {"C:\\backup.r00\\", "C:\\docs\\", "C:\\games\\"}},
    {"DiskListIgnoresMarks", true, {false, false, false}, {"DATA(d).qvl", "WORK(c).qvl"}},
    {"DiskListFullPaths",
     true,
     {false, true, true},
     {"Scanned Disks:DATA(d).qvl", "Scanned Disks:WORK(c).qvl"}},
};

INSTANTIATE_TEST_SUITE_P(Export, ExportCases, ::testing::ValuesIn(kExportCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv
