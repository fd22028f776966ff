// Quillvane reliability tests: the program is killed during a rescan, an export to a file and a
// rename; no catalog or list may be lost or left half written.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "catalog/catalog_file.h"
#include "formlib/list_export.h"
#include "reliability/disk_support.h"

using namespace qv;
using namespace qv::test;
using std::chrono::microseconds;

namespace {

// The folder the test writes into: a small ext4 volume when the test may mount one, so that
// the syncs and renames are a real disk's; a temporary folder otherwise.
class TargetDir {
  public:
    TargetDir() {
        if (can_mount()) {
            disk_ = std::make_unique<MountedDisk>(MountedDisk::Kind::Ext4, 64 * 1024 * 1024);
            // A mount that fails falls through to the temporary folder, so path_ is set on both
            // routes.
            if (disk_->ok()) {
                path_ = disk_->path();
                return;
            }
        }
        temp_ = std::make_unique<TempDir>("qvkill");
        path_ = temp_->path();
    }
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Removes and counts what a killed writer left besides the named files.
    int remove_leftovers(const std::vector<std::string>& keep) const {
        int count = 0;
        for (const std::string& name : names_in(path_)) {
            // An ext4 volume has lost+found from the moment it is formatted. Counting it would
            // break the rename test, which expects no leftovers at all.
            if (name == "lost+found" || std::find(keep.begin(), keep.end(), name) != keep.end())
                continue;
            ::unlink((*this / name).c_str());
            ++count;
        }
        return count;
    }

  private:
    std::unique_ptr<MountedDisk> disk_;
    std::unique_ptr<TempDir> temp_;
    std::string path_;
};

// How long fn takes, at least 1 ms.
microseconds time_of(const std::function<void()>& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    auto took = std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - start);
    // The callers scale this by step / 10. A measured time of zero would make every delay zero,
    // and all kills would land at the start.
    return std::max(took, microseconds(1000));
}

} // namespace

TEST(KilledMidway, ARescanLeavesTheOldOrTheNewCatalogWhole) {
    TargetDir catalogs;
    TempDir disk;
    std::vector<std::string> entries;
    for (int i = 0; i < 3000; ++i)
        entries.push_back("folder" + std::to_string(i % 30) + "/file" + std::to_string(i) + ".txt");
    make_tree(disk.path(), entries);
    ASSERT_EQ(scan_folder('c', disk.path(), catalogs.path(), "DISK").status,
              ScanOutcome::Status::Done);
    const std::string old_catalog = read_file(catalogs / "DISK(c).qvl");
    make_tree(disk.path(), {"added/one.txt", "added/two.txt"});
    // The new catalog is made in a folder of its own, so that the one in catalogs stays the old
    // one until a killed scan replaces it.
    TempDir side;
    ASSERT_EQ(scan_folder('c', disk.path(), side.path(), "DISK").status, ScanOutcome::Status::Done);
    const std::string new_catalog = read_file(side / "DISK(c).qvl");
    // With equal catalogs, check could not tell a replaced file from an untouched one.
    ASSERT_NE(old_catalog, new_catalog);
    const int items = int(split_crlf(new_catalog).size());

    // Judges the state after one kill, then puts the old catalog back, so that each kill starts
    // from the same state. Leftover temporary files are allowed here: they are removed without
    // looking at the count.
    auto check = [&](const std::string& when) {
        SCOPED_TRACE(when);
        const std::string now = read_file(catalogs / "DISK(c).qvl");
        EXPECT_TRUE(now == old_catalog || now == new_catalog);
        catalogs.remove_leftovers({"DISK(c).qvl"});
        write_file(catalogs / "DISK(c).qvl", old_catalog);
    };
    // Killed by itself at the first item, half way, and at the last item (the catalog is then
    // written out and put in place).
    for (int at : {1, items / 2, items}) {
        int result = in_child(
            [&] {
                QuietProgress progress;
                progress.on_pump = [at](int n) {
                    if (n == at) ::raise(SIGKILL);
                };
                scan_folder('c', disk.path(), catalogs.path(), "DISK", &progress);
                // Reached only if the kill never came. The -1 expected below therefore also shows
                // that the scan did get as far as item number at.
                return 0;
            },
            false);
        EXPECT_EQ(result, -1);
        check("killed at item " + std::to_string(at));
    }
    // Killed from outside at moments spread over a whole scan, commit included.
    const microseconds one_scan =
        time_of([&] { scan_folder('c', disk.path(), side.path(), "DISK"); });
    int killed = 0;
    // The delays run past the measured time, to 120%, so that a scan slower than the timed one is
    // still hit near its end. If one scan takes 50 ms, step 3 waits 15 ms and step 12 waits 60 ms.
    for (int step = 0; step <= 12; ++step) {
        killed += kill_during([&] { scan_folder('c', disk.path(), catalogs.path(), "DISK"); },
                              one_scan * step / 10);
        check("killed after " + std::to_string(step * 10) + "% of a scan");
    }
    // With no kill at all, the checks would have seen finished scans only.
    EXPECT_GT(killed, 0);
}

TEST(KilledMidway, AnExportLeavesTheOldOrTheNewFileWhole) {
    TargetDir target;
    const std::string path = target / "list.txt";
    const std::string old_list = "old list\r\n";
    std::vector<std::string> lines;
    std::string new_list;
    // The expected file is built alongside the lines, each ended by CR LF. It comes to 7,688,890
    // bytes, large enough for a kill to land in the middle of the writing.
    for (int i = 0; i < 200000; ++i) {
        lines.push_back("C:\\some\\folder\\file number " + std::to_string(i) + ".txt");
        new_list += lines.back() + "\r\n";
    }
    write_file(path, old_list);
    // Timed in the same folder, so on the same disk, but under another name: list.txt must still
    // hold the old list.
    const microseconds one_export =
        time_of([&] { export_lines_to_file(QString::fromStdString(target / "timed.txt"), lines); });
    ::unlink((target / "timed.txt").c_str());

    int killed = 0;
    for (int step = 0; step <= 12; ++step) {
        SCOPED_TRACE("killed after " + std::to_string(step * 10) + "% of an export");
        killed += kill_during([&] { export_lines_to_file(QString::fromStdString(path), lines); },
                              one_export * step / 10);
        const std::string now = read_file(path);
        // Only the size is shown on failure, not megabytes of text. The old list has 10 bytes; a
        // size between that and the new list's points to a half-written file.
        EXPECT_TRUE(now == old_list || now == new_list) << now.size() << " bytes";
        target.remove_leftovers({"list.txt"});
        write_file(path, old_list);
    }
    EXPECT_GT(killed, 0);
}

TEST(KilledMidway, ARenameLeavesTheCatalogUnderExactlyOneOfItsNames) {
    TargetDir catalogs;
    const std::string content = "C:\\a.txt\r\nC:\\b\\\r\n";
    write_file(catalogs / "A(c).qvl", content);
    const std::string dir = catalogs.path();
    for (int step = 0; step < 20; ++step) {
        SCOPED_TRACE("killed after " + std::to_string(step * 100) + " us of renames");
        kill_during(
            [&] {
                if (::chdir(dir.c_str()) != 0) return;
                // Only the kill ends this loop. Nothing puts the name back between steps, so a
                // step may start with the file under B; the first call then finds no A to rename,
                // and the second takes B back to A.
                for (;;) {
                    rename_catalog_file("A(c).qvl", "B(c).qvl");
                    rename_catalog_file("B(c).qvl", "A(c).qvl");
                }
            },
            microseconds(step * 100));
        std::vector<std::string> found = find_catalog_files(dir);
        // None found means the catalog was lost, two that it stood under both names. The test must
        // stop here, since found[0] is read next.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(read_file(catalogs / found[0]), content);
        // Unlike a scan or an export, a rename may leave no other file behind.
        EXPECT_EQ(catalogs.remove_leftovers(found), 0);
    }
}
