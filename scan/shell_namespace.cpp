// Quillvane: the folder namespace the walker enumerates: drive paths like "C:\docs\" on top of
// the mounted file systems.
#include "scan/shell_namespace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/drives.h"
#include "platform/text.h"

namespace qv {

namespace {

constexpr std::string_view kUnknown = "Unknown";

// A name that cannot stand as one component of a catalog line is only known in wide form.
bool fits_catalog_line(std::string_view name) {
    return name.find_first_of(std::string_view("\\\r\n", 3)) == std::string_view::npos;
}

struct Status {
    bool ok = false;
    mode_t type = 0;
    unsigned long long dev = 0;
    bool mount_root = false;
};

Status status_of(int dirfd, const char* name) {
    Status st;
    struct statx sx;
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) != 0)
        return st;
    st.ok = true;
    st.type = sx.stx_mode & S_IFMT;
    st.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
#ifdef STATX_ATTR_MOUNT_ROOT
    st.mount_root = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                    (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
#endif
    return st;
}

unsigned long long device_of_fd(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<unsigned long long>(st.st_dev) : 0;
}

} // namespace

MountLookup system_mount_lookup() {
    return [](char letter) -> std::optional<std::string> {
        if (auto drive = find_drive(letter)) return drive->mount_point;
        return std::nullopt;
    };
}

ShellFolder::~ShellFolder() {
    if (fd_ >= 0) ::close(fd_);
}

ShellFolder::ShellFolder(ShellFolder&& other) noexcept
    : fd_(other.fd_), display_(std::move(other.display_)), fs_path_(std::move(other.fs_path_)),
      dev_(other.dev_) {
    other.fd_ = -1;
}

ShellFolder& ShellFolder::operator=(ShellFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        display_ = std::move(other.display_);
        fs_path_ = std::move(other.fs_path_);
        dev_ = other.dev_;
        other.fd_ = -1;
    }
    return *this;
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
    folder.display_ = std::string(1, ascii_upper(path[0])) + ":\\";

    // Each component is opened from its parent, never through a link, never into another mount.
    std::string_view rest = path.substr(3);
    while (!rest.empty()) {
        std::size_t end = rest.find('\\');
        std::string component(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (component.empty()) continue;
        ShellItem item{component, {}, SFGAO_FOLDER | SFGAO_FILESYSTEM};
        auto child = folder.bind(item);
        if (!child) return std::nullopt;
        folder = std::move(*child);
    }
    return folder;
}

std::optional<ShellFolder> ShellFolder::bind(const ShellItem& item) const {
    Status st = status_of(fd_, item.name.c_str());
    if (!st.ok || st.type != S_IFDIR || st.dev != dev_ || st.mount_root) return std::nullopt;
    int fd = ::openat(fd_, item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The folder may have been replaced by a mount point since it was looked at.
    if (device_of_fd(fd) != dev_) {
        ::close(fd);
        return std::nullopt;
    }
    ShellFolder child;
    child.fd_ = fd;
    child.dev_ = dev_;
    child.display_ = display_ + item.name + "\\";
    child.fs_path_ = fs_path_ == "/" ? "/" + item.name : fs_path_ + "/" + item.name;
    return child;
}

std::vector<ShellItem> ShellFolder::enumerate() const {
    std::vector<ShellItem> items;
    int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return items;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return items;
    }
    struct Entry {
        std::string name;
        unsigned char type;
    };
    std::vector<Entry> entries;
    while (dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        entries.push_back({n, e->d_type});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });

    items.reserve(entries.size());
    for (Entry& e : entries) {
        ShellItem item;
        unsigned char type = e.type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd_, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) {
            Status st = status_of(fd_, e.name.c_str());
            // Another file system begins here: a folder, but not one of this disk.
            item.attributes = (st.ok && st.dev == dev_ && !st.mount_root)
                                  ? (SFGAO_FOLDER | SFGAO_FILESYSTEM)
                                  : SFGAO_FOLDER;
        } else if (type == DT_REG) {
            item.attributes = SFGAO_FILESYSTEM;
        }
        item.display = fits_catalog_line(e.name) ? display_ + e.name : std::string(kUnknown);
        item.name = std::move(e.name);
        items.push_back(std::move(item));
    }
    return items;
}

std::string ShellFolder::fs_path(const ShellItem& item) const {
    return fs_path_ == "/" ? "/" + item.name : fs_path_ + "/" + item.name;
}

int ShellFolder::open_file(const ShellItem& item) const {
    int fd = ::openat(fd_, item.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace qv
