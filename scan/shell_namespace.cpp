// Quillvane: the folder namespace the walker enumerates: drive paths like "C:\docs\" on top of
// the mounted file systems.
#include "scan/shell_namespace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

#include "platform/drives.h"
#include "platform/text.h"

namespace qv {

namespace {

// Bytes asked of the kernel in one getdents64 call. enumerate() keeps one heap buffer of this size
// for each thread that reads folders and reuses it from folder to folder.
constexpr std::size_t kDirentBuffer = 64 * 1024;

// The record getdents64 writes, so field order and widths must match the kernel's. d_reclen is the
// distance to the next record, padding included, not the length of the name, which ends at its
// NUL.
struct linux_dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// openat2 with RESOLVE_NO_XDEV refuses, in one step and without a race, to cross into another
// mount (bind mounts included) or to follow a link. Kernels before 5.6 lack it: then the
// folder is looked at with statx first.
std::atomic<bool> g_have_openat2{true};

// Returns a descriptor, or -1 with other_mount telling whether a mount boundary was the reason.
// Callers test other_mount before they look at errno.
int open_beneath(int dirfd, const char* name, unsigned long long expected_dev, bool& other_mount) {
    other_mount = false;
    if (g_have_openat2) {
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        how.resolve =
            RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
        long fd = ::syscall(SYS_openat2, dirfd, name, &how, sizeof how);
        if (fd >= 0) return int(fd);
        if (errno == EXDEV) {
            other_mount = true;
            return -1;
        }
        // Only these two errors mean the call itself cannot be used. Others, such as EMFILE, go
        // back with errno as it is, from which open_folder() tells NoDescriptor from Unreadable.
        if (errno != ENOSYS && errno != EPERM) return -1;
        g_have_openat2 = false; // not available (or filtered): the slower way from now on
    }
    struct statx sx;
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) != 0)
        return -1;
    bool mount_root = false;
#ifdef STATX_ATTR_MOUNT_ROOT
    // A bind mount of the same file system has the same device number, so only this attribute
    // shows it. The bit counts only when the mask says it was filled in.
    mount_root = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                 (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
#endif
    if (!S_ISDIR(sx.stx_mode)) return -1;
    if (mount_root || makedev(sx.stx_dev_major, sx.stx_dev_minor) != expected_dev) {
        other_mount = true;
        return -1;
    }
    int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    // Between statx and openat the name may have come to stand for another folder, so the device
    // is checked again on what was really opened. A failing fstat counts as another mount too.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != expected_dev)) {
        ::close(fd);
        other_mount = true;
        return -1;
    }
    return fd;
}

unsigned long long device_of_fd(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<unsigned long long>(st.st_dev) : 0;
}

// Links, FIFOs, devices and entries of unknown type all become Other: the walk writes a line for
// them but neither enters nor opens them.
ShellFolder::Item::Kind kind_of(unsigned char d_type) {
    switch (d_type) {
    case DT_DIR:
        return ShellFolder::Item::Folder;
    case DT_REG:
        return ShellFolder::Item::File;
    default:
        return ShellFolder::Item::Other;
    }
}

} // namespace

bool fits_catalog_line(std::string_view name) {
    for (char c : name)
        if (c == '\\' || c == '\r' || c == '\n') return false;
    return true;
}

MountLookup system_mount_lookup() {
    return [](char letter) -> std::optional<std::string> {
        if (auto drive = find_drive(letter)) return drive->mount_point;
        return std::nullopt;
    };
}

ShellFolder::~ShellFolder() {
    if (fd_ >= 0) ::close(fd_);
}

// The source must give up its descriptor, or two destructors would close the same number, which
// might by then belong to another file. The deferred root is copied as a bare pointer, so that
// root has to stay at its address.
ShellFolder::ShellFolder(ShellFolder&& other) noexcept
    : fd_(other.fd_), deferred_root_(other.deferred_root_),
      deferred_rel_(std::move(other.deferred_rel_)), deferred_ino_(other.deferred_ino_),
      lost_(other.lost_), fs_path_(std::move(other.fs_path_)), dev_(other.dev_),
      parked_ino_(other.parked_ino_) {
    other.fd_ = -1;
    other.deferred_root_ = nullptr;
    other.parked_ino_ = 0;
}

ShellFolder& ShellFolder::operator=(ShellFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        deferred_root_ = other.deferred_root_;
        deferred_rel_ = std::move(other.deferred_rel_);
        deferred_ino_ = other.deferred_ino_;
        lost_ = other.lost_;
        fs_path_ = std::move(other.fs_path_);
        dev_ = other.dev_;
        parked_ino_ = other.parked_ino_;
        other.fd_ = -1;
        other.deferred_root_ = nullptr;
        other.parked_ino_ = 0;
    }
    return *this;
}

// Opens nothing and keeps only root's address. The path is joined without doubling the slash: root
// "/mnt/disk" with rel "docs/a" gives "/mnt/disk/docs/a", root "/" gives "/docs/a".
ShellFolder ShellFolder::deferred(const ShellFolder& root, const std::string& rel,
                                  unsigned long long ino) {
    ShellFolder folder;
    folder.deferred_root_ = &root;
    folder.deferred_rel_ = rel;
    folder.deferred_ino_ = ino;
    folder.dev_ = root.dev_;
    folder.fs_path_ = root.fs_path_ == "/" ? "/" + rel : root.fs_path_ + "/" + rel;
    return folder;
}

// Const because reading methods call it; the members it changes are mutable and no lock guards
// them. A parked folder has no deferred root, so it gives false here and is not reopened.
bool ShellFolder::ensure_open() const {
    if (fd_ >= 0 || !deferred_root_) return fd_ >= 0;
    // Cleared before the attempt, so a deferred folder is tried once. Only a shortage of
    // descriptors puts the root back for another try; other failures mark the folder lost for
    // good.
    const ShellFolder* root = std::exchange(deferred_root_, nullptr);
    ShellFolder opened;
    struct stat st;
    if (!root->open_below(deferred_rel_, opened)) {
        if (errno == EMFILE || errno == ENFILE)
            deferred_root_ = root; // again once one is free
        else
            lost_ = true;
        return false;
    }
    if (::fstat(opened.fd_, &st) != 0 || st.st_dev != dev_ || st.st_ino != deferred_ino_) {
        lost_ = true; // moved or replaced since it was read: nothing more is read in it
        errno = ENOENT;
        return false;
    }
    // Taken out of opened, whose destructor would otherwise close the descriptor just gained.
    fd_ = std::exchange(opened.fd_, -1);
    return true;
}

std::optional<ShellFolder> ShellFolder::parse(const MountLookup& mounts, std::string_view path) {
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return std::nullopt;
    char letter = ascii_lower(path[0]);
    if (letter < 'a' || letter > 'z') return std::nullopt;
    std::optional<std::string> mount = mounts ? mounts(letter) : std::nullopt;
    if (!mount) return std::nullopt;

    ShellFolder folder;
    folder.fd_ = ::open(mount->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd_ < 0) return std::nullopt;
    folder.dev_ = device_of_fd(folder.fd_);
    folder.fs_path_ = *mount;

    // For "C:\docs\sub\" the loop opens docs, then sub, and ends on the empty rest. Empty
    // components, as in "C:\docs\\sub", are skipped.
    std::string_view rest = path.substr(3);
    while (!rest.empty()) {
        std::size_t end = rest.find('\\');
        std::string_view component = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (component.empty()) continue;
        ShellFolder child;
        if (folder.open_folder(component, child) != Open::Walkable) return std::nullopt;
        // The move closes the level above, so at most two descriptors are held however long the
        // path is.
        folder = std::move(child);
    }
    return folder;
}

void ShellFolder::enumerate(Listing& listing) const {
    listing.items.clear();
    listing.names.clear();
    if (!ensure_open()) return;
    // Offsets first: the name storage grows while the folder is read.
    struct Raw {
        std::uint32_t offset, length;
        unsigned char type;
    };
    std::vector<Raw> raw;
    static thread_local std::unique_ptr<char[]> buffer(new char[kDirentBuffer]);
    for (;;) {
        // Reading moves the directory position of fd_, and nothing here rewinds it: a second
        // enumeration on the same descriptor would go on from the end. Zero (the end) and an error
        // both stop the loop, and entries read so far are kept.
        long got = ::syscall(SYS_getdents64, fd_, buffer.get(), kDirentBuffer);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            auto* e = reinterpret_cast<linux_dirent64*>(buffer.get() + at);
            at += e->d_reclen;
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
            std::size_t len = std::strlen(n);
            unsigned char type = e->d_type;
            // Some file systems do not report types here, so the entry is looked at itself,
            // without following a link.
            if (type == DT_UNKNOWN) {
                struct stat st;
                type = ::fstatat(fd_, n, &st, AT_SYMLINK_NOFOLLOW) != 0 ? DT_UNKNOWN
                       : S_ISDIR(st.st_mode)                            ? DT_DIR
                       : S_ISREG(st.st_mode)                            ? DT_REG
                                                                        : DT_UNKNOWN;
            }
            // The offset is taken before the name is appended: "ab" then "c" get offsets 0 and 2.
            raw.push_back({std::uint32_t(listing.names.size()), std::uint32_t(len), type});
            listing.names.append(n, len);
        }
    }
    // Taken only now that names has stopped growing, since an append may move the storage. The
    // items point into it, so names must stay unchanged while they are in use.
    const char* base = listing.names.data();
    // Compares as unsigned bytes, so "B" sorts before "a". list_own_catalog() does a binary search
    // that relies on this order.
    std::sort(raw.begin(), raw.end(), [base](const Raw& a, const Raw& b) {
        return std::string_view(base + a.offset, a.length) <
               std::string_view(base + b.offset, b.length);
    });
    listing.items.reserve(raw.size());
    for (const Raw& r : raw)
        listing.items.push_back({std::string_view(base + r.offset, r.length), kind_of(r.type)});
}

// child is changed only when the result is Walkable. It takes this folder's device number, as no
// mount is crossed.
ShellFolder::Open ShellFolder::open_folder(std::string_view name, ShellFolder& child) const {
    if (!ensure_open())
        return errno == EMFILE || errno == ENFILE ? Open::NoDescriptor : Open::Unreadable;
    std::string n(name);
    bool other_mount = false;
    int fd = open_beneath(fd_, n.c_str(), dev_, other_mount);
    if (fd < 0) {
        if (other_mount) return Open::OtherMount;
        return errno == EMFILE || errno == ENFILE ? Open::NoDescriptor : Open::Unreadable;
    }
    if (child.fd_ >= 0) ::close(child.fd_);
    child.fd_ = fd;
    child.dev_ = dev_;
    child.parked_ino_ = 0;
    child.fs_path_ = fs_path_ == "/" ? "/" + n : fs_path_ + "/" + n;
    return Open::Walkable;
}

bool ShellFolder::open_below(const std::string& rel, ShellFolder& child) const {
    // There is no fallback to openat: its O_NOFOLLOW guards only the last component of rel, so a
    // link or mount further up would go unnoticed. This folder must already be open, as
    // ensure_open() is not called.
    if (!g_have_openat2 || fd_ < 0) {
        errno = ENOSYS;
        return false;
    }
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, fd_, rel.c_str(), &how, sizeof how);
    if (fd < 0) return false;
    if (child.fd_ >= 0) ::close(child.fd_);
    child.fd_ = int(fd);
    child.dev_ = dev_;
    child.parked_ino_ = 0;
    child.fs_path_ = fs_path_ == "/" ? "/" + rel : fs_path_ + "/" + rel;
    return true;
}

// A deferred folder answers from its remembered inode without using a descriptor. A parked one
// gives false.
bool ShellFolder::is_folder(unsigned long long dev, unsigned long long ino) const {
    if (dev != dev_) return false;
    if (fd_ < 0 && deferred_root_) return ino == deferred_ino_;
    struct stat st;
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

bool ShellFolder::identify(unsigned long long& dev, unsigned long long& ino) const {
    if (fd_ < 0 && deferred_root_) {
        dev = dev_;
        ino = deferred_ino_;
        return true;
    }
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    dev = st.st_dev;
    ino = st.st_ino;
    return true;
}

// The two descriptors close independently but share one directory position, so enumerating through
// either moves the other. Opening entries by name does not depend on it.
std::optional<ShellFolder> ShellFolder::duplicate() const {
    if (!ensure_open()) return std::nullopt;
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    ShellFolder copy;
    copy.fd_ = fd;
    copy.fs_path_ = fs_path_;
    copy.dev_ = dev_;
    return copy;
}

void ShellFolder::park() {
    struct stat st;
    // Without an inode the folder could not be recognised later, so when fstat fails it stays
    // open.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return;
    parked_ino_ = st.st_ino;
    ::close(fd_);
    fd_ = -1;
}

bool ShellFolder::reopen_as_parent_of(const ShellFolder& child) {
    if (!parked() || !child.ensure_open()) return false;
    // Walked folders are never mount roots, so ".." stays on this disk; the inode check
    // makes sure it is still the folder that was parked.
    int fd = ::openat(child.fd_, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // If child was moved, ".." is now some other folder; it is closed and parked_ino_ stays set.
    if (::fstat(fd, &st) != 0 || st.st_dev != dev_ || st.st_ino != parked_ino_) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    parked_ino_ = 0;
    return true;
}

int ShellFolder::open_file(std::string_view name) const {
    if (!ensure_open()) return -1;
    std::string n(name);
    // Without O_NONBLOCK, opening a FIFO would wait for a writer. The type is then checked on the
    // descriptor, not the name, so it holds for the very file returned.
    int fd = ::openat(fd_, n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close, and not a shortage error, so the walk does not park folders and try
        // again.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

std::string ShellFolder::fs_path(std::string_view name) const {
    // Through the folder held open rather than the mount point: after a lazy unmount in the
    // middle of a scan, or past PATH_MAX, the path still leads to the file the walk is at.
    static const bool have_proc_fd = ::access("/proc/self/fd", X_OK) == 0;
    // With descriptor 7, "a.zip" gives "/proc/self/fd/7/a.zip". The path is good only while this
    // folder keeps that descriptor: use it before park() or destruction.
    if (have_proc_fd && ensure_open())
        return "/proc/self/fd/" + std::to_string(fd_) + "/" + std::string(name);
    std::string path = fs_path_ == "/" ? std::string() : fs_path_;
    path += '/';
    path += name;
    return path;
}

} // namespace qv
