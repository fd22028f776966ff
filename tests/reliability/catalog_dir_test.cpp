// Quillvane reliability tests: a catalog directory that is read-only or vanishes, and catalog
// files that are deleted, replaced or made unreadable while they are browsed or searched.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "browser/folder_level.h"
#include "catalog/catalog_file.h"
#include "formlib/list_export.h"
#include "reliability/disk_support.h"
#include "search/matcher.h"

using namespace qv;
using namespace qv::test;

namespace {

// The worked example of a catalog: disk WORK in drive c.
const char* const kWork =
    "C:\\autoexec.bat\r\nC:\\docs\\\r\nC:\\docs\\letter.txt\r\n"
    "C:\\docs\\old.zip\\\r\nC:\\docs\\old.zip\\2019\\jan\\\r\n"
    "C:\\docs\\old.zip\\2019\\\r\nC:\\docs\\old.zip\\2019\\jan\\notes.txt\r\n"
    "C:\\docs\\old.zip\\readme.txt\r\nC:\\docs\\setup.cab\\\r\nC:\\games\\\r\n"
    "C:\\backup.r00\\\r\nC:\\backup.r00\\photo.jpg\r\n";

class Rows : public SearchSink {
  public:
    void begin_catalog(std::string_view disk, std::string_view) override {
        current = std::string(disk);
    }
    void add_row(std::string_view name, std::string_view path) override {
        rows.push_back(current + "|" + std::string(path) + "|" + std::string(name));
    }
    void pump() override {
        ++pumps;
        if (on_pump) on_pump(current, pumps);
    }
    std::string current;
    std::vector<std::string> rows;
    int pumps = 0;
    std::function<void(const std::string&, int)> on_pump;
};

std::vector<std::string> search(const std::string& catalog, std::string_view query) {
    Rows rows;
    SearchCatalogFile(rows, catalog, query, false);
    return rows.rows;
}

FolderLevel browse(const std::vector<std::string>& nodes) {
    BrowsePath path;
    for (const std::string& n : nodes)
        path.append(n);
    return fill_folder_level(path);
}

const std::vector<std::string> kDocs = {"letter.txt", "old.zip\\", "setup.cab\\"};

// Runs "qvcat scan <disk>" in the folder catalogs; the first field it prints, the catalog's name.
std::string qvcat_scan(const std::string& catalogs, const std::string& disk) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(catalogs));
    process.start(QStringLiteral(QVCAT_PATH),
                  {QStringLiteral("scan"), QString::fromStdString(disk)});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    const std::string out = process.readAllStandardOutput().toStdString();
    return out.substr(0, out.find('\t'));
}

} // namespace

TEST(CatalogFolderOnTheScannedDisk, RescansAreIdenticalAndListTheCatalogUnderItsOwnName) {
    MountedDisk disk(MountedDisk::Kind::Ext4, 8u << 20, "WORKDISK");
    QV_REQUIRE_MOUNT(disk);
    make_tree(disk.path(), {"a/f.txt", "cats/AAA.txt", "cats/ZZZ.txt", "z.txt"});
    const std::string cats = disk / "cats";

    // The first scan, when no catalog of that name exists yet, and a rescan over it.
    const std::string name = qvcat_scan(cats, disk.path());
    ASSERT_EQ(name.size(), std::string("WORKDISK(d).qvl").size()) << name;
    ASSERT_EQ(name.rfind("WORKDISK(", 0), 0u) << name;
    const std::string first = read_file(cats + "/" + name);
    EXPECT_EQ(qvcat_scan(cats, disk.path()), name);
    EXPECT_EQ(read_file(cats + "/" + name), first);

    const std::string root = std::string(1, char(std::toupper(name[9]))) + ":\\";
    std::string expected;
    for (const std::string& line :
         std::vector<std::string>{"a\\", "a\\f.txt", "cats\\", "cats\\AAA.txt", "cats\\" + name,
                                  "cats\\ZZZ.txt", "z.txt"})
        expected += root + line + "\r\n";
    EXPECT_EQ(first, expected);
    EXPECT_EQ(names_in(cats), (std::vector<std::string>{"AAA.txt", name, "ZZZ.txt"}));
}

// A catalog directory the user may read but not write: a folder of mode 0555, used as an
// ordinary user (root writes there all the same, so as root the checks run in a child that has
// become nobody).
TEST(ReadOnlyCatalogDirectory, ScansFailCleanlyWhileListingBrowsingAndSearchingGoOn) {
    TempDir catalogs, disk;
    make_tree(disk.path(), {"new.txt"});
    ::chmod(disk.path().c_str(), 0755);
    write_file(catalogs / "WORK(c).qvl", kWork);
    ASSERT_EQ(::chmod(catalogs.path().c_str(), 0555), 0);
    // 0 when every check held, else the number of the first that failed.
    const int result = in_child(
        [&] {
            if (::chdir(catalogs.path().c_str()) != 0) return 10;
            // A rescan of the same disk and a scan of a new one: nothing is created or replaced.
            if (scan_folder('c', disk.path(), ".", "WORK").status !=
                ScanOutcome::Status::NotCreated)
                return 1;
            if (scan_folder('d', disk.path(), ".", "NEW").status != ScanOutcome::Status::NotCreated)
                return 2;
            if (names_in(".") != std::vector<std::string>{"WORK(c).qvl"}) return 3;
            if (read_file("WORK(c).qvl") != kWork) return 4;

            if (find_catalog_files(".") != std::vector<std::string>{"WORK(c).qvl"}) return 5;
            FolderLevel docs = browse({"WORK(c).qvl", "docs\\"});
            if (!docs.catalog_read || docs.entries != kDocs) return 6;
            if (search("WORK(c).qvl", "notes").size() != 1u) return 7;

            // Whole-file changes fail and report it; the file stays as it was.
            if (rename_catalog_file("WORK(c).qvl", "Holiday(c).qvl")) return 8;
            if (remove_catalog_file("WORK(c).qvl")) return 9;
            try {
                export_lines_to_file("list.txt", {"a", "b"});
                return 11;
            } catch (const ExportError&) {
            }
            if (names_in(".") != std::vector<std::string>{"WORK(c).qvl"}) return 12;
            if (read_file("WORK(c).qvl") != kWork) return 13;
            return 0;
        },
        true);
    ::chmod(catalogs.path().c_str(), 0755); // so that the folder can be removed
    EXPECT_EQ(result, 0);
}

TEST(VanishedCatalogDirectory, EveryActionFindsNothingAndNothingBreaks) {
    TempDir top;
    const std::string dir = top / "catalogs";
    ::mkdir(dir.c_str(), 0755);
    write_file(dir + "/WORK(c).qvl", kWork);
    TempDir disk;
    make_tree(disk.path(), {"a.txt"});
    ChangeDir into(dir);
    ASSERT_EQ(browse({"WORK(c).qvl", "docs\\"}).entries, kDocs);

    // The directory goes between two actions (another program removes it).
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(find_catalog_files(".").empty());
    FolderLevel level = browse({"WORK(c).qvl", "docs\\"});
    EXPECT_FALSE(level.catalog_read);
    EXPECT_TRUE(level.entries.empty());
    EXPECT_TRUE(browse({"WORK(c).qvl"}).entries.empty());
    EXPECT_TRUE(search("WORK(c).qvl", "").empty());
    EXPECT_FALSE(SearchBusy);
    EXPECT_EQ(scan_folder('c', disk.path(), ".", "WORK").status, ScanOutcome::Status::NotCreated);
    EXPECT_THROW(export_lines_to_file("list.txt", {"a"}), ExportError);
    EXPECT_FALSE(rename_catalog_file("WORK(c).qvl", "X(c).qvl"));
    EXPECT_FALSE(remove_catalog_file("WORK(c).qvl"));
    EXPECT_FALSE(exists(dir));
}

TEST(VanishedCatalogDirectory, AScanWhoseDirectoryGoesLeavesNothingAnywhere) {
    TempDir top, disk;
    const std::string dir = top / "catalogs";
    ::mkdir(dir.c_str(), 0755);
    std::vector<std::string> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back("f" + std::to_string(i));
    make_tree(disk.path(), entries);
    QuietProgress progress;
    progress.on_pump = [&](int n) {
        if (n == 100) std::filesystem::remove_all(dir);
    };
    EXPECT_EQ(scan_folder('c', disk.path(), dir, "GONE", &progress).status,
              ScanOutcome::Status::WriteFailed);
    EXPECT_FALSE(exists(dir));
    EXPECT_TRUE(names_in(top.path()).empty());
}

TEST(CatalogFileChangesUnderABrowse, TheNextFillShowsWhatIsThereNow) {
    struct Change {
        const char* name;
        std::function<void()> apply;
        bool needs_unprivileged; // root reads a file of mode 000 all the same
    };
    const Change changes[] = {
        {"deleted", [] { ::unlink("WORK(c).qvl"); }, false},
        {"replaced by a directory",
         [] {
             ::unlink("WORK(c).qvl");
             ::mkdir("WORK(c).qvl", 0755);
         },
         false},
        {"made unreadable", [] { ::chmod("WORK(c).qvl", 0); }, true},
        {"emptied", [] { ::truncate("WORK(c).qvl", 0); }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ::chmod(dir.path().c_str(), 0777);
        write_file(dir / "WORK(c).qvl", kWork);
        ::chown((dir / "WORK(c).qvl").c_str(), 65534, 65534);
        // The browse runs in a child (as an ordinary user where that matters): 0 when every
        // fill after the change came back empty, the number of the failed check otherwise.
        int result = in_child(
            [&] {
                if (::chdir(dir.path().c_str()) != 0) return 10;
                if (browse({"WORK(c).qvl", "docs\\"}).entries != kDocs) return 1;
                c.apply();
                // Deeper, back up, and the top level again.
                if (!browse({"WORK(c).qvl", "docs\\", "old.zip\\"}).entries.empty()) return 2;
                if (!browse({"WORK(c).qvl", "docs\\"}).entries.empty()) return 3;
                if (!browse({"WORK(c).qvl"}).entries.empty()) return 4;
                if (!search("WORK(c).qvl", "").empty()) return 5;
                return 0;
            },
            c.needs_unprivileged);
        EXPECT_EQ(result, 0);
    }
}

TEST(CatalogFileChangesUnderASearch, TheOpenFileIsSearchedToItsEndTheOthersAsTheyAreNow) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    // Five catalogs, each far larger than one read of the search, every line a hit.
    std::string big;
    for (int i = 0; i < 30000; ++i)
        big += "C:\\folder\\needle" + std::to_string(i) + ".txt\r\n";
    for (const char* name : {"A(c).qvl", "B(c).qvl", "C(c).qvl", "D(c).qvl", "E(c).qvl"}) {
        write_file(dir / name, big);
        ::chown((dir / name).c_str(), 65534, 65534);
    }
    // While A is searched: A is deleted, B is deleted, C becomes a directory, D unreadable.
    // While E is searched, E is cut to its first line.
    int result = in_child(
        [&] {
            if (::chdir(dir.path().c_str()) != 0) return 10;
            Rows rows;
            rows.on_pump = [](const std::string& disk, int) {
                if (disk == "A(c)" && ::access("A(c).qvl", F_OK) == 0) {
                    ::unlink("A(c).qvl");
                    ::unlink("B(c).qvl");
                    ::unlink("C(c).qvl");
                    ::mkdir("C(c).qvl", 0755);
                    ::chmod("D(c).qvl", 0);
                }
                if (disk == "E(c)") ::truncate("E(c).qvl", 30);
            };
            std::vector<std::size_t> counts;
            for (const char* name : {"A(c).qvl", "B(c).qvl", "C(c).qvl", "D(c).qvl", "E(c).qvl"}) {
                const std::size_t before = rows.rows.size();
                SearchCatalogFile(rows, name, "needle", true);
                counts.push_back(rows.rows.size() - before);
                if (SearchBusy) return 11;
            }
            if (counts[0] != 30000) return 1; // read to its end from the open file
            if (counts[1] + counts[2] + counts[3] != 0) return 2;
            if (counts[4] == 0 || counts[4] > 30000) return 3; // what was read before the cut
            return 0;
        },
        true);
    EXPECT_EQ(result, 0);
}

TEST(CatalogDirectoryWithoutHardLinks, RenamesAndNeverReplacesACatalog) {
    // FAT through FUSE has neither RENAME_NOREPLACE nor hard links.
    MountedDisk disk(MountedDisk::Kind::FuseFat, 4u << 20, "CATALOGS");
    QV_REQUIRE_MOUNT(disk);
    ChangeDir into(disk.path());
    write_file("A(c).qvl", "first\r\n");
    write_file("B(c).qvl", "second\r\n");
    ASSERT_NE(::link("A(c).qvl", "C(c).qvl"), 0) << "this file system has hard links";

    errno = 0;
    EXPECT_FALSE(rename_catalog_file("A(c).qvl", "B(c).qvl"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_file("A(c).qvl"), "first\r\n");
    EXPECT_EQ(read_file("B(c).qvl"), "second\r\n");

    EXPECT_TRUE(rename_catalog_file("A(c).qvl", "Holiday(c).qvl"));
    EXPECT_EQ(read_file("Holiday(c).qvl"), "first\r\n");
    EXPECT_FALSE(exists("A(c).qvl"));
    EXPECT_EQ(find_catalog_files(".").size(), 2u);
}
