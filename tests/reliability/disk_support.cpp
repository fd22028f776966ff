// Quillvane reliability tests: real mounted file systems, killed and unprivileged children, and
// the shape every catalog must have whatever went wrong.
#include "reliability/disk_support.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "scan/scan_support.h"

namespace qv::test {

namespace {

// Runs a program (looked up in PATH and the system folders) with its output discarded;
// true when it exits with 0.
bool run_quietly(const std::vector<std::string>& argv) {
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // These pointers go into the strings of argv, which must stay unchanged until execv. The
        // array needs the closing null because execv finds its end by it.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv returns only when it fails, so the loop moves on to the next folder, and 127 is
        // reached when none of the four could start the program.
        for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
            ::execv((dir + argv[0]).c_str(), args.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    // A child that died from a signal counts as a failure, just like a non-zero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Searches the same four folders as run_quietly, so a missing tool can be named in error_ before
// anything is started.
bool tool_exists(const std::string& name) {
    for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
        if (::access((dir + name).c_str(), X_OK) == 0) return true;
    return false;
}

// Attaches image to a free loop device that frees itself once nothing uses it any more.
// Returns the open device (-1 on failure) and its path in device.
int attach_loop(const std::string& image, std::string& device, std::string& error) {
    int ctl = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (ctl < 0) {
        error = "no /dev/loop-control here";
        return -1;
    }
    int image_fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    int loop = -1;
    // Other processes take loop devices too: a device found free may be gone a moment later.
    for (int attempt = 0; attempt < 20 && loop < 0 && image_fd >= 0; ++attempt) {
        // The ioctl only reports a free number and reserves nothing; LOOP_SET_FD below is what
        // claims the device. When it fails because another process came first, the next attempt
        // asks for a new number.
        int n = ::ioctl(ctl, LOOP_CTL_GET_FREE);
        if (n < 0) break;
        device = "/dev/loop" + std::to_string(n);
        // The kernel may offer a number that has no node in /dev yet, as in a container. For n = 3
        // this creates /dev/loop3 as block device 7:3.
        if (::access(device.c_str(), F_OK) != 0)
            ::mknod(device.c_str(), S_IFBLK | 0660, ::makedev(7, unsigned(n)));
        int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        if (::ioctl(fd, LOOP_SET_FD, image_fd) == 0) {
            loop = fd;
            break;
        }
        ::close(fd);
    }
    // An attached loop device keeps its own reference to the image, so this descriptor is no
    // longer needed.
    if (image_fd >= 0) ::close(image_fd);
    ::close(ctl);
    if (loop < 0) {
        error = "no loop device could be attached: " + std::string(std::strerror(errno));
        return -1;
    }
    loop_info64 info{};
    // info starts zeroed and at most LO_NAME_SIZE - 1 bytes are copied, so a long path is cut but
    // still ends with a null.
    std::strncpy(reinterpret_cast<char*>(info.lo_file_name), image.c_str(), LO_NAME_SIZE - 1);
    info.lo_flags = LO_FLAGS_AUTOCLEAR;
    ::ioctl(loop, LOOP_SET_STATUS64, &info);
    return loop;
}

} // namespace

// Being root is necessary but not sufficient: mount can still be refused, which is why the
// constructor reports its own result through ok() and error().
bool can_mount() {
    return ::geteuid() == 0;
}

// Each early return leaves mounted_ false and a reason in error_, so a failed mount shows up in
// ok() and not as an exception. The image file lies in dir_ beside the mount point, not below it,
// so the mount does not hide it.
MountedDisk::MountedDisk(Kind kind, std::size_t bytes, const std::string& label)
    : kind_(kind), dir_("qvdisk") {
    mount_point_ = dir_ / "mnt";
    ::mkdir(mount_point_.c_str(), 0755);
    ::chmod(dir_.path().c_str(), 0755);
    if (!can_mount()) {
        error_ = "mounting needs root";
        return;
    }
    if (kind == Kind::Tmpfs) {
        // For 512 * 1024 bytes the options read "size=524288,mode=0755".
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("qvtest", mount_point_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            error_ = "cannot mount a tmpfs here: " + std::string(std::strerror(errno));
            return;
        }
        mounted_ = true;
        return;
    }
    if (kind == Kind::FuseFat) {
        if (!tool_exists("mkfs.fat") || !tool_exists("fusefat") ||
            ::access("/dev/fuse", R_OK | W_OK) != 0) {
            error_ = "mkfs.fat, fusefat or /dev/fuse is missing";
            return;
        }
        const std::string image = dir_ / "disk.img";
        write_file(image, "");
        // Extends the empty file to the wanted size; mkfs takes the size of the file system from
        // the length of the image.
        std::filesystem::resize_file(image, bytes);
        std::vector<std::string> mkfs = {"mkfs.fat"};
        if (!label.empty()) mkfs.insert(mkfs.end(), {"-n", label});
        mkfs.push_back(image);
        // fusefat mounts, then leaves a daemon behind that ends at the unmount.
        if (!run_quietly(mkfs) || !run_quietly({"fusefat", "-o", "rw+", image, mount_point_})) {
            error_ = "cannot mount a FAT image through fusefat";
            return;
        }
        mounted_ = true;
        return;
    }
    if (!tool_exists("mkfs.ext4")) {
        error_ = "mkfs.ext4 is not installed";
        return;
    }
    const std::string image = dir_ / "disk.img";
    write_file(image, "");
    std::filesystem::resize_file(image, bytes);
    // The options leave as much of a small image as possible to files: no blocks reserved for root
    // and no journal. One inode per 4096 bytes gives a 2 MiB image about 512 of them. -F lets mkfs
    // work on a plain file without asking.
    std::vector<std::string> mkfs = {"mkfs.ext4", "-q", "-F",           "-m", "0",        "-i",
                                     "4096",      "-O", "^has_journal", "-E", "nodiscard"};
    if (!label.empty()) mkfs.insert(mkfs.end(), {"-L", label});
    mkfs.push_back(image);
    if (!run_quietly(mkfs)) {
        error_ = "mkfs.ext4 failed";
        return;
    }
    std::string device;
    int loop = attach_loop(image, device, error_);
    if (loop < 0) return;
    // With errors=continue the file system stays writable after it meets an error, instead of
    // turning read-only in the middle of a test.
    if (::mount(device.c_str(), mount_point_.c_str(), "ext4", 0, "errors=continue") != 0) {
        error_ = "cannot mount a loop device here: " + std::string(std::strerror(errno));
        ::ioctl(loop, LOOP_CLR_FD, 0);
        ::close(loop);
        return;
    }
    // The mount holds the device now; it frees itself at the unmount.
    ::close(loop);
    mounted_ = true;
    // An empty disk, as the tests see it.
    ::rmdir((mount_point_ + "/lost+found").c_str());
}

// This body runs before the destructor of dir_, so the file system is off the folder by the time
// the folder itself is dealt with. After a failed constructor or a successful detach() there is
// nothing to unmount.
MountedDisk::~MountedDisk() {
    if (!mounted_) return;
    if (::umount2(mount_point_.c_str(), 0) != 0) ::umount2(mount_point_.c_str(), MNT_DETACH);
}

bool MountedDisk::set_read_only(bool read_only) {
    // A remount sets the read-only state from these flags, so leaving out MS_RDONLY is what makes
    // the disk writable again.
    unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
    return ::mount(nullptr, mount_point_.c_str(), nullptr, flags, nullptr) == 0;
}

bool MountedDisk::detach() {
    if (!mounted_) return false;
    // Success clears mounted_, so ok() turns false, the destructor does not unmount a second time,
    // and another detach() returns false. On failure the flag stays set and the destructor tries
    // again.
    mounted_ = ::umount2(mount_point_.c_str(), MNT_DETACH) != 0;
    return !mounted_;
}

// Writes until the disk refuses, in ever smaller pieces, then cuts the file back. O_TRUNC empties
// an earlier filler first, so a test can call this again with another keep. The filler stays on
// the disk and appears in names_in(). The ASSERT macros return from the function, which must
// therefore be void.
void MountedDisk::fill_leaving(std::size_t keep) {
    const std::string filler = *this / "filler";
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> block(64 * 1024, 'f');
    off_t written = 0;
    for (;;) {
        ssize_t n = ::write(fd, block.data(), block.size());
        if (n <= 0) break;
        // A nearly full disk may take only part of a block, so the count adds what was really
        // written.
        written += n;
    }
    // Whatever is left smaller than a block.
    while (::write(fd, block.data(), 512) > 0)
        written += 512;
    while (::write(fd, block.data(), 1) > 0)
        written += 1;
    ::fsync(fd);
    // With 500000 bytes written and a keep of 16384, the filler shrinks to 483616 bytes. A keep of
    // at least the written size empties it, and 0 frees nothing. Space comes back in whole file
    // system blocks, so the room left can differ a little from keep.
    ASSERT_EQ(::ftruncate(fd, written > off_t(keep) ? written - off_t(keep) : 0), 0);
    ::fsync(fd);
    ::close(fd);
}

// fn works on a copy of this process's memory: what it changes in captured variables is lost, and
// only files and the exit code come back. The code keeps the low 8 bits, so 256 arrives as 0 and
// -1 as 255.
int in_child(const std::function<int()>& fn, bool unprivileged) {
    pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (unprivileged && ::geteuid() == 0) {
            // The order matters: after setuid the process is no longer root and could not change
            // its groups. A failure ends the child with 125 rather than running fn with root's
            // rights.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(125);
        }
        ::_exit(fn() & 0xff);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool kill_during(const std::function<void()>& work, std::chrono::microseconds delay) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return false;
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::close(ready[0]);
        char one = 1;
        // The byte tells the parent that work is about to begin, so the delay does not include the
        // time fork takes.
        if (::write(ready[1], &one, 1) != 1) ::_exit(2);
        work();
        ::_exit(0);
    }
    ::close(ready[1]);
    char one = 0;
    // Blocks until the child has written its byte. If the child dies before that, read returns 0,
    // because the parent has already closed its own write end.
    bool started = ::read(ready[0], &one, 1) == 1;
    ::close(ready[0]);
    if (started) std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    // Work that finished within the delay leaves a normal exit status, which gives false. The
    // signal then did nothing: the child was not yet waited for, so its process id could not have
    // been reused.
    return started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

::testing::AssertionResult well_formed_catalog(std::string_view bytes, char drive_letter) {
    // Checking the end first guarantees that the find below succeeds on each turn of the loop. An
    // empty catalog passes.
    if (!bytes.empty() && (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != "\r\n"))
        return ::testing::AssertionFailure() << "the last line has no CR LF";
    std::size_t number = 0;
    while (!bytes.empty()) {
        ++number;
        const std::size_t end = bytes.find("\r\n");
        const std::string_view line = bytes.substr(0, end);
        // For "H:\a" followed by CR LF, end is 4 and 6 bytes go. What remains is empty or still
        // ends with CR LF.
        bytes.remove_prefix(end + 2);
        if (line.find_first_of("\r\n") != std::string_view::npos)
            return ::testing::AssertionFailure()
                   << "line " << number << " holds a CR or LF: " << std::string(line.substr(0, 80));
        // drive_letter must be lower case for both cases to be accepted; given 'H', a line
        // starting with "h:\" fails.
        const bool rooted =
            line.size() >= 3 &&
            (line[0] == drive_letter || line[0] == char(std::toupper(drive_letter))) &&
            line[1] == ':' && line[2] == '\\';
        if (!rooted && line != "Unknown" && line != "Unknown\\")
            return ::testing::AssertionFailure()
                   << "line " << number << " is no path of drive " << drive_letter << ": "
                   << std::string(line.substr(0, 80));
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, the same as an empty folder.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    // readdir promises no order. Sorting is by byte value, so "BIG(c).qvl" comes before "filler".
    std::sort(names.begin(), names.end());
    return names;
}

ScanOutcome scan_folder(char letter, const std::string& disk, const std::string& catalog_dir,
                        const std::string& label, ScanProgress* progress) {
    // Serves as the window in every call, and as the progress sink too when the caller passes
    // none.
    QuietProgress quiet;
    return scan_drive(letter, catalog_dir, fixed_volume(label, 1), one_drive(letter, disk),
                      progress ? *progress : quiet, quiet);
}

void make_tree(const std::string& root, const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        const std::filesystem::path path = root + "/" + entry;
        if (!entry.empty() && entry.back() == '/') {
            std::filesystem::create_directories(path);
        } else {
            // Parents are created on the way, so "a/file.txt" needs no "a/" entry before it, and
            // folders that already exist are no error.
            std::filesystem::create_directories(path.parent_path());
            write_file(path.string(), "");
        }
    }
}

std::string deep_folder(int levels) {
    std::string path = "H:\\";
    char name[16];
    for (int level = 1; level <= levels; ++level) {
        // Each level adds 8 characters up to level 999999: two levels give "H:\d000001\d000002\",
        // 19 characters, and 0 levels just "H:\".
        std::snprintf(name, sizeof name, "d%06d\\", level);
        path += name;
    }
    return path;
}

} // namespace qv::test
