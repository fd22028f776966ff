// Quillvane: the drive list, built from the mount table, and the persistent drive letters.
#include "platform/drives.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "platform/drive_letters.h"

namespace qv {

namespace {

namespace fs = std::filesystem;

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool is_octal(char c) {
    return c >= '0' && c <= '7';
}

// The kernel writes a space, tab, newline and backslash in paths as \040, \011, \012 and \134.
// A backslash that does not start such a group is kept as it stands.
std::string decode_octal_escapes(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && is_octal(field[i + 2]) && is_octal(field[i + 3])) {
            out +=
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool is_dev_id(std::string_view s) {
    std::size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == s.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (i != colon && (s[i] < '0' || s[i] > '9')) return false;
    return true;
}

// File systems that hold no user files: never drives, except as the root file system (a
// container's root is an overlay).
constexpr std::array<std::string_view, 33> kPseudoTypes = {
    "proc",    "sysfs",     "cgroup",    "cgroup2",     "devpts",  "tmpfs",  "devtmpfs",
    "mqueue",  "debugfs",   "tracefs",   "securityfs",  "pstore",  "bpf",    "configfs",
    "fusectl", "hugetlbfs", "autofs",    "binfmt_misc", "overlay", "ramfs",  "rpc_pipefs",
    "nfsd",    "efivarfs",  "selinuxfs", "nsfs",        "sockfs",  "pipefs", "cpuset",
    "rootfs",  "devfs",     "usbfs",     "xenfs",       "aufs",
};

// FUSE file systems that are views of the desktop session or of the system, not disks.
constexpr std::array<std::string_view, 8> kPseudoFuseTypes = {
    "fuse.gvfsd-fuse", "fuse.portal",   "fuse.xdg-document-portal", "fuse.doc",
    "fuse.lxcfs",      "fuse.snapfuse", "fuse.vmware-vmblock",      "fuse.kio-fuse",
};

// File systems of disks and partitions, kept whatever their source looks like.
constexpr std::array<std::string_view, 28> kDiskTypes = {
    "ext2",  "ext3",  "ext4",    "xfs",      "btrfs",    "bcachefs", "vfat",
    "msdos", "exfat", "ntfs",    "ntfs3",    "fuseblk",  "iso9660",  "udf",
    "f2fs",  "hfs",   "hfsplus", "jfs",      "reiserfs", "nilfs2",   "zfs",
    "minix", "ufs",   "erofs",   "squashfs", "fuse",     "apfs",     "ext4dev",
};

constexpr std::array<std::string_view, 15> kNetworkTypes = {
    "nfs",    "nfs4",       "cifs",        "smb3",      "smbfs",
    "ncpfs",  "afs",        "ceph",        "9p",        "virtiofs",
    "vboxsf", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.curlftpfs",
};

// FUSE file systems that show the contents of an image or archive file.
constexpr std::array<std::string_view, 10> kFuseImageTypes = {
    "fuse.fusefat", "fuse.fuseiso",  "fuse.fuse-zip",  "fuse.archivemount", "fuse.squashfuse",
    "fuse.fuse2fs", "fuse.ext4fuse", "fuse.mount-zip", "fuse.ratarmount",   "fuse.fuseiso9660",
};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

bool is_network(const MountEntry& e) {
    return one_of(kNetworkTypes, e.fs_type) || e.source.find("://") != std::string::npos;
}

// /dev/<name><digits>, e.g. /dev/sr0 for name "sr". Returns the number, or -1.
int numbered_device(std::string_view device, std::string_view name) {
    std::string prefix = "/dev/" + std::string(name);
    if (!starts_with(device, prefix) || device.size() == prefix.size() ||
        device.size() > prefix.size() + 3)
        return -1;
    int n = 0;
    for (char c : device.substr(prefix.size())) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool is_optical_device(std::string_view device) {
    return numbered_device(device, "sr") >= 0 || numbered_device(device, "scd") >= 0 ||
           device == "/dev/cdrom" || device == "/dev/dvd" || numbered_device(device, "cdrom") >= 0;
}

// Whether a mount of the table is a drive.
bool is_catalogued(const MountEntry& e) {
    if (one_of(kPseudoTypes, e.fs_type) || one_of(kPseudoFuseTypes, e.fs_type)) return false;
    // Snap packages are squashfs images mounted by the dozen; they would use up the letters.
    if (starts_with(e.mount_point, "/snap/") || starts_with(e.mount_point, "/var/lib/snapd/"))
        return false;
    if (is_network(e) || one_of(kDiskTypes, e.fs_type) || starts_with(e.fs_type, "fuse."))
        return true;
    // An unknown file system on a block device is a disk; on anything else, a pseudo file system.
    return starts_with(e.source, "/dev/");
}

DriveType drive_type(const MountEntry& e,
                     const std::function<bool(const std::string&)>& is_removable) {
    if (is_network(e)) return DriveType::Network;
    if (numbered_device(e.source, "fd") >= 0) return DriveType::Floppy;
    if (is_optical_device(e.source)) return DriveType::Optical;
    if (numbered_device(e.source, "loop") >= 0 || one_of(kFuseImageTypes, e.fs_type))
        return DriveType::Image;
    if (starts_with(e.source, "/dev/") && is_removable && is_removable(e.source))
        return DriveType::Removable;
    return DriveType::Fixed;
}

std::vector<std::string_view> split_path(std::string_view s, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = s.find_first_of(separators, i);
        if (j == std::string_view::npos) j = s.size();
        if (j > i) parts.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// The name the picker shows for a network drive: the share of //server/share, else the last
// folder of server:/path or of a URL's path, else the server.
std::string network_name(std::string_view source) {
    if (starts_with(source, "//") || starts_with(source, "\\\\")) {
        auto parts = split_path(source, "/\\");
        if (parts.size() >= 2) return std::string(parts[1]);
        return parts.empty() ? std::string() : std::string(parts[0]);
    }
    std::string_view host, path;
    if (std::size_t scheme = source.find("://"); scheme != std::string_view::npos) {
        std::string_view rest = source.substr(scheme + 3);
        std::size_t slash = rest.find('/');
        host = rest.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    } else if (std::size_t colon = source.find(':'); colon != std::string_view::npos) {
        host = source.substr(0, colon);
        path = source.substr(colon + 1);
    } else {
        path = source;
    }
    auto parts = split_path(path, "/");
    if (!parts.empty()) return std::string(parts.back());
    if (std::size_t at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
    return std::string(host);
}

// The sysfs answer: /sys/block/<disk>/removable, for a partition that of its disk.
bool sysfs_removable(const std::string& device) {
    std::error_code ec;
    fs::path real = fs::canonical(device, ec);
    if (ec) return false;
    fs::path sys = fs::canonical(fs::path("/sys/class/block") / real.filename(), ec);
    if (ec) return false;
    if (fs::exists(sys / "partition", ec)) sys = sys.parent_path();
    std::ifstream in(sys / "removable");
    char c = 0;
    return in.get(c) && c == '1';
}

// The mounts that can be seen: of several mounts on one mount point only the last one is.
std::vector<MountEntry> visible_mounts(const std::vector<MountEntry>& entries) {
    std::map<std::string_view, std::size_t> last;
    for (std::size_t i = 0; i < entries.size(); ++i)
        last[entries[i].mount_point] = i;
    std::vector<MountEntry> visible;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (last[entries[i].mount_point] == i) visible.push_back(entries[i]);
    return visible;
}

std::string read_proc_mountinfo() {
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool is_assignable(char letter) {
    return letter >= 'd' && letter <= 'z';
}

} // namespace

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
    std::vector<MountEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;

        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::vector<std::string_view> fields;
        std::size_t i = 0;
        while (i <= line.size()) {
            std::size_t j = line.find(' ', i);
            if (j == std::string_view::npos) j = line.size();
            fields.push_back(line.substr(i, j - i));
            i = j + 1;
        }
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-")
            ++separator;
        if (separator + 2 >= fields.size() || !is_dev_id(fields[2])) continue;
        MountEntry e;
        e.dev_id = std::string(fields[2]);
        e.fs_root = decode_octal_escapes(fields[3]);
        e.mount_point = decode_octal_escapes(fields[4]);
        e.fs_type = decode_octal_escapes(fields[separator + 1]);
        e.source = decode_octal_escapes(fields[separator + 2]);
        if (e.mount_point.empty() || e.mount_point[0] != '/' || e.fs_type.empty()) continue;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<MountEntry> read_mount_table() {
    return parse_mountinfo(read_proc_mountinfo());
}

std::vector<Drive> drives_from_mountinfo(std::string_view mountinfo, DriveLetterStore& store) {
    return drives_from_mountinfo(mountinfo, store, sysfs_removable);
}

std::vector<Drive>
drives_from_mountinfo(std::string_view mountinfo, DriveLetterStore& store,
                      const std::function<bool(const std::string& device)>& is_removable) {
    std::vector<MountEntry> mounts = visible_mounts(parse_mountinfo(mountinfo));

    // The root file system first, so that a second mount of it is never listed instead.
    std::stable_partition(mounts.begin(), mounts.end(),
                          [](const MountEntry& e) { return e.mount_point == "/"; });

    struct Candidate {
        Drive drive;
        std::string key;
    };
    std::vector<Candidate> candidates;
    std::set<std::string> mounts_seen; // device and root of every drive taken
    std::set<std::string> keys;
    for (const MountEntry& e : mounts) {
        bool root = e.mount_point == "/";
        if (!root && !is_catalogued(e)) continue;
        if (!mounts_seen.insert(e.dev_id + '\n' + e.fs_root).second) continue;
        Candidate c;
        Drive& d = c.drive;
        d.mount_point = e.mount_point;
        d.device = e.source;
        d.fs_type = e.fs_type;
        d.dev_id = e.dev_id;
        d.fs_root = e.fs_root;
        d.type = drive_type(e, is_removable);
        if (d.type == DriveType::Network) d.label = network_name(e.source);
        if (root) {
            d.letter = 'c';
        } else if (int n = numbered_device(e.source, "fd"); n == 0 || n == 1) {
            d.letter = char('a' + n);
        } else {
            // An optical drive keeps its letter whatever disc is in it (the mount point often
            // follows the disc's label); every other drive is known by where it is mounted.
            c.key = d.type == DriveType::Optical && e.fs_root == "/" ? "device:" + e.source
                                                                     : "mount:" + e.mount_point;
            if (!keys.insert(c.key).second) {
                c.key = "mount:" + e.mount_point;
                keys.insert(c.key);
            }
        }
        candidates.push_back(std::move(c));
    }

    std::set<char> used;
    for (Candidate& c : candidates) {
        if (c.drive.letter && !used.insert(c.drive.letter).second) c.drive.letter = 0;
        if (c.drive.letter || c.key.empty()) continue;
        char remembered = store.letter_for(c.key);
        if (is_assignable(remembered) && used.insert(remembered).second)
            c.drive.letter = remembered;
    }

    std::vector<char> taken_list = store.taken_letters();
    std::set<char> taken(taken_list.begin(), taken_list.end());
    bool asked_for_old = false;
    bool none_left = false;
    std::vector<std::string> oldest_first;
    for (Candidate& c : candidates) {
        if (c.drive.letter || c.key.empty() || none_left) continue;
        for (char l = 'd'; l <= 'z' && !c.drive.letter; ++l)
            if (!used.count(l) && !taken.count(l)) c.drive.letter = l;
        if (!c.drive.letter) {
            // Every letter is taken: reuse the one of the drive that was seen longest ago
            // among those not mounted now.
            if (!asked_for_old) oldest_first = store.keys_oldest_first();
            asked_for_old = true;
            for (auto it = oldest_first.begin(); it != oldest_first.end(); ++it) {
                if (keys.count(*it)) continue;
                char l = store.letter_for(*it);
                if (!is_assignable(l) || used.count(l)) continue;
                store.forget(*it);
                oldest_first.erase(it);
                c.drive.letter = l;
                break;
            }
        }
        if (c.drive.letter)
            used.insert(c.drive.letter);
        else
            none_left = true;
    }

    std::vector<Drive> drives;
    for (Candidate& c : candidates) {
        if (!c.drive.letter) continue; // more drives than letters: this one cannot be named
        if (!c.key.empty()) store.remember(c.key, c.drive.letter);
        drives.push_back(std::move(c.drive));
    }
    std::sort(drives.begin(), drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return drives;
}

std::vector<Drive> list_drives() {
    SettingsDriveLetterStore store;
    std::vector<Drive> drives = drives_from_mountinfo(read_proc_mountinfo(), store);
    for (Drive& d : drives)
        if (d.type != DriveType::Network) d.label = drive_fs_label(d);
    return drives;
}

std::optional<Drive> find_drive(char letter) {
    if (letter >= 'A' && letter <= 'Z') letter = char(letter - 'A' + 'a');
    SettingsDriveLetterStore store;
    for (Drive& d : drives_from_mountinfo(read_proc_mountinfo(), store)) {
        if (d.letter != letter) continue;
        if (d.type != DriveType::Network) d.label = drive_fs_label(d);
        return std::move(d);
    }
    return std::nullopt;
}

std::optional<Drive> drive_of_path(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    fs::path absolute = path[0] == '/' ? fs::path(path) : fs::current_path(ec) / path;
    if (ec) return std::nullopt;
    fs::path real = fs::weakly_canonical(absolute, ec);
    std::string p = (ec ? absolute.lexically_normal() : real).string();

    std::string text = read_proc_mountinfo();
    const MountEntry* best = nullptr;
    std::vector<MountEntry> mounts = visible_mounts(parse_mountinfo(text));
    for (const MountEntry& e : mounts) {
        const std::string& mp = e.mount_point;
        bool contains = mp == "/" || p == mp ||
                        (starts_with(p, mp) && (mp.back() == '/' || p[mp.size()] == '/'));
        if (contains && (!best || mp.size() > best->mount_point.size())) best = &e;
    }
    if (!best) return std::nullopt;
    SettingsDriveLetterStore store;
    for (Drive& d : drives_from_mountinfo(text, store)) {
        if (d.dev_id != best->dev_id || d.fs_root != best->fs_root) continue;
        if (d.type != DriveType::Network) d.label = drive_fs_label(d);
        return std::move(d);
    }
    return std::nullopt;
}

} // namespace qv
