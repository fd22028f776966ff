// Quillvane reliability tests: real mounted file systems, killed and unprivileged children, and
// the shape every catalog must have whatever went wrong.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "archive/progress.h"
#include "scan/scan_disk.h"
#include "support/test_files.h"

namespace qv::test {

// Whether this process may mount file systems (it runs as root).
bool can_mount();

// A file system mounted on a fresh folder for the lifetime of the object: a tmpfs, an ext4
// image on a loop device, or a FAT image through FUSE (fusefat: no hard links, no
// RENAME_NOREPLACE), with the file system label `label` when one is given. Whatever happens in
// between, it is unmounted (lazily, if it is busy) and its loop device freed when the object goes.
// ok() tells whether the mount exists; error() says why not, for GTEST_SKIP.
class MountedDisk {
  public:
    enum class Kind { Tmpfs, Ext4, FuseFat };
    MountedDisk(Kind kind, std::size_t bytes, const std::string& label = {});
    ~MountedDisk();
    MountedDisk(const MountedDisk&) = delete;
    MountedDisk& operator=(const MountedDisk&) = delete;

    bool ok() const { return mounted_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return mount_point_; }
    std::string operator/(std::string_view name) const {
        return mount_point_ + "/" + std::string(name);
    }

    // Makes the mount read-only (or writable again); false when the kernel refuses.
    bool set_read_only(bool read_only);
    // Unmounts now with MNT_DETACH: open files and folders stay usable, new lookups fail.
    bool detach();

    // Fills the file system with one file, then frees `keep` bytes of it again.
    void fill_leaving(std::size_t keep);

  private:
    Kind kind_;
    TempDir dir_;
    std::string mount_point_;
    std::string error_;
    bool mounted_ = false;
};

// Skips the test unless the disk is mounted.
#define QV_REQUIRE_MOUNT(disk)                                                                     \
    do {                                                                                           \
        if (!::qv::test::can_mount()) GTEST_SKIP() << "mounting needs root";                       \
        if (!(disk).ok()) GTEST_SKIP() << (disk).error();                                          \
    } while (0)

// Runs fn in a child process as the unprivileged user 65534 (when this process is root, which
// reads everything) or as this user; returns fn's result, or -1 when the child did not end
// normally. fn must not use gtest assertions: the child ends with _exit(fn()).
int in_child(const std::function<int()>& fn, bool unprivileged);

// Starts a child that runs work and kills it with SIGKILL `delay` after it began. Returns true
// when the child was killed (false: it ended before the signal, or could not start).
bool kill_during(const std::function<void()>& work, std::chrono::microseconds delay);

// The shape every catalog must have: every line ends with CR LF, no CR or LF stands anywhere
// else, and every line is a path of the drive (it begins with its root, letter in either case)
// or the "Unknown" of a name that cannot be written.
::testing::AssertionResult well_formed_catalog(std::string_view bytes, char drive_letter);

// The entries of a folder, "." and ".." left out, sorted.
std::vector<std::string> names_in(const std::string& dir);

// A scan's progress sink and window that show nothing; on_pump, when set, runs at every pump
// with the number of pumps so far.
class QuietProgress : public ScanProgress, public ScanWindow {
  public:
    void show_path(std::string_view) override {}
    void pump() override {
        ++pumps;
        if (on_pump) on_pump(pumps);
    }
    bool scan_archives() const override { return true; }
    void show_progress(const std::string&, std::uint32_t) override {}
    void hide_progress() override {}

    int pumps = 0;
    std::function<void(int)> on_pump;
};

// Scans drive `letter`, mapped to the folder `disk`, into catalog_dir with label `label`.
ScanOutcome scan_folder(char letter, const std::string& disk, const std::string& catalog_dir,
                        const std::string& label, ScanProgress* progress = nullptr);

// Writes the named files (empty) and folders (ending with "/") below root.
void make_tree(const std::string& root, const std::vector<std::string>& entries);

// "H:\d000001\...\d0000NN\": the catalog line of the folder NN levels down a tree of nested
// folders d000001, d000002, ... on drive h: 3 + 8 NN characters.
std::string deep_folder(int levels);

} // namespace qv::test
