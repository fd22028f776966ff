// Quillvane reliability tests: the scanned volume goes away in the middle of a scan.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "reliability/disk_support.h"

using namespace qv;
using namespace qv::test;

namespace {

// About 300 items in nested folders, an archive among them and a numbered volume at the end.
void make_volume_tree(const std::string& root) {
    std::vector<std::string> entries;
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 50; ++i)
            entries.push_back("dir" + std::to_string(f) + "/sub" + std::to_string(i % 5) + "/file" +
                              std::to_string(i) + ".txt");
    make_tree(root, entries);
    write_file(root + "/dir3/worked.zip", read_file(fixture("archive/zip/worked.zip")));
    // A numbered volume, recognised by its first bytes, met after the unmount.
    make_tree(root, {"zzz/"});
    write_file(root + "/zzz/vol.r00", read_file(fixture("archive/rar/vol.r00")));
}

std::set<std::string> line_set(const std::string& bytes) {
    std::vector<std::string> lines = split_crlf(bytes);
    return {lines.begin(), lines.end()};
}

} // namespace

TEST(VolumeUnmountedDuringScan, ALazyUnmountLetsTheScanFinishWithAWholeCatalog) {
    // (Regression: the numbered volume's probe opened it by its path through the mount point,
    // which no longer led anywhere, and the volume was catalogued as a plain file.)
    MountedDisk volume(MountedDisk::Kind::Ext4, 4 * 1024 * 1024);
    QV_REQUIRE_MOUNT(volume);
    make_volume_tree(volume.path());
    TempDir catalogs;
    ASSERT_EQ(scan_folder('e', volume.path(), catalogs.path(), "FULL").status,
              ScanOutcome::Status::Done);
    const std::string full = read_file(catalogs / "FULL(e).qvl");

    QuietProgress progress;
    bool detached = false;
    progress.on_pump = [&](int n) {
        if (n == 40) detached = volume.detach();
    };
    ScanOutcome o = scan_folder('e', volume.path(), catalogs.path(), "CUT", &progress);
    ASSERT_TRUE(detached);
    EXPECT_EQ(o.status, ScanOutcome::Status::Done);
    const std::string cut = read_file(catalogs / "CUT(e).qvl");
    EXPECT_TRUE(well_formed_catalog(cut, 'e'));
    // The walk holds every folder it is in open: a detached volume is read to its end.
    EXPECT_EQ(cut, full);
    EXPECT_EQ(names_in(catalogs.path()), (std::vector<std::string>{"CUT(e).qvl", "FULL(e).qvl"}));
}

TEST(VolumeUnmountedDuringScan, AVolumeWhoseFileSystemServerDiesGivesAShorterWholeCatalog) {
    if (!can_mount()) GTEST_SKIP() << "mounting needs root";
    if (::access("/usr/bin/fusefat", X_OK) != 0 || ::access("/usr/sbin/mkfs.vfat", X_OK) != 0)
        GTEST_SKIP() << "fusefat or mkfs.vfat is not installed";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse here";
    TempDir dir("qvfuse");
    const std::string image = dir / "fat.img", mnt = dir / "mnt";
    ::mkdir(mnt.c_str(), 0755);
    write_file(image, "");
    ::truncate(image.c_str(), 4 * 1024 * 1024);

    // Runs fusefat in the foreground; returns its process id (or -1).
    auto start_fusefat = [&](const char* options) -> pid_t {
        pid_t pid = ::fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl("/usr/bin/fusefat", "fusefat", "-f", "-o", options, image.c_str(), mnt.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Mounted once the mount point is another device.
        struct stat top = {}, point = {};
        ::stat(dir.path().c_str(), &top);
        for (int i = 0; i < 1000; ++i) {
            if (::stat(mnt.c_str(), &point) == 0 && point.st_dev != top.st_dev) return pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    };
    // A clean unmount, so that the server writes everything out before it ends.
    auto stop = [&](pid_t pid) {
        if (::umount2(mnt.c_str(), 0) != 0) ::umount2(mnt.c_str(), MNT_DETACH);
        for (int i = 0; i < 300; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    };
    {
        pid_t pid = ::fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl("/usr/sbin/mkfs.vfat", "mkfs.vfat", "-n", "PULLED", image.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    pid_t writer = start_fusefat("rw+");
    if (writer < 0) GTEST_SKIP() << "FUSE mounts do not work here";
    make_volume_tree(mnt);
    stop(writer);

    TempDir catalogs;
    pid_t server = start_fusefat("ro");
    ASSERT_GT(server, 0);
    ASSERT_EQ(scan_folder('f', mnt, catalogs.path(), "FULL").status, ScanOutcome::Status::Done);
    const std::string full = read_file(catalogs / "FULL(f).qvl");
    ASSERT_GT(split_crlf(full).size(), 300u);

    // The server dies after 40 items: from then on every request to the volume fails.
    QuietProgress progress;
    progress.on_pump = [&](int n) {
        if (n == 40) {
            ::kill(server, SIGKILL);
            ::waitpid(server, nullptr, 0);
        }
    };
    ScanOutcome o = scan_folder('f', mnt, catalogs.path(), "CUT", &progress);
    ::umount2(mnt.c_str(), MNT_DETACH);
    EXPECT_EQ(o.status, ScanOutcome::Status::Done);
    const std::string cut = read_file(catalogs / "CUT(f).qvl");
    EXPECT_TRUE(well_formed_catalog(cut, 'f'));
    const std::vector<std::string> lines = split_crlf(cut);
    EXPECT_GE(lines.size(), 39u);
    EXPECT_LT(lines.size(), split_crlf(full).size());
    const std::set<std::string> known = line_set(full);
    for (const std::string& line : lines)
        EXPECT_TRUE(known.count(line)) << line;
}
