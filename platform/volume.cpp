// Quillvane: the volume query: a drive's file system label and 32-bit serial number.
#include <blkid/blkid.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/drives.h"

namespace qv {

namespace {

namespace fs = std::filesystem;

// What is known of the file system on a device.
struct FsIds {
    bool known = false; // something answered for this device (it may have no label or UUID)
    std::string label;
    std::string uuid;
    std::string type;
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The device or image file whose superblock holds the drive's label: the mount source when it
// names one, else the block device of the mount's device number (a root shown as /dev/root).
std::string backing_file(const Drive& drive) {
    if (!drive.device.empty() && drive.device[0] == '/') {
        std::error_code ec;
        fs::path real = fs::canonical(drive.device, ec);
        struct stat st {};
        if (!ec && ::stat(real.c_str(), &st) == 0 && (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode)))
            return real.string();
    }
    if (drive.dev_id.empty()) return {};
    std::ifstream uevent("/sys/dev/block/" + drive.dev_id + "/uevent");
    for (std::string line; std::getline(uevent, line);)
        if (starts_with(line, "DEVNAME=")) return "/dev/" + line.substr(8);
    return {};
}

// A libblkid probe of the superblock; needs read access to the device.
FsIds probe_ids(const std::string& file) {
    FsIds ids;
    if (::access(file.c_str(), R_OK) != 0) return ids;
    blkid_probe probe = blkid_new_probe_from_filename(file.c_str());
    if (!probe) return ids;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe,
                                      BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
    int rc = blkid_do_safeprobe(probe);
    if (rc == 0 || rc == 1) ids.known = true; // 1: read, but no file system recognised
    if (rc == 0) {
        const char* value = nullptr;
        std::size_t size = 0;
        if (blkid_probe_lookup_value(probe, "LABEL", &value, &size) == 0) ids.label = value;
        if (blkid_probe_lookup_value(probe, "UUID", &value, &size) == 0) ids.uuid = value;
        if (blkid_probe_lookup_value(probe, "TYPE", &value, &size) == 0) ids.type = value;
    }
    blkid_free_probe(probe);
    return ids;
}

// udev's record of the block device (/run/udev/data/b<major>:<minor>), which holds the label
// and UUID it read when the device appeared or changed.
FsIds udev_record_ids(const std::string& device) {
    FsIds ids;
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return ids;
    std::ifstream in("/run/udev/data/b" + std::to_string(major(st.st_rdev)) + ":" +
                     std::to_string(minor(st.st_rdev)));
    for (std::string line; std::getline(in, line);) {
        if (starts_with(line, "E:ID_FS_LABEL_ENC="))
            ids.label = decode_udev_name(line.substr(18));
        else if (starts_with(line, "E:ID_FS_UUID_ENC="))
            ids.uuid = decode_udev_name(line.substr(17));
        else if (starts_with(line, "E:ID_FS_TYPE="))
            ids.type = line.substr(13);
        else
            continue;
        ids.known = true;
    }
    return ids;
}

// The /dev/disk/by-label and by-uuid links that lead to device.
FsIds udev_link_ids(const std::string& device) {
    FsIds ids;
    struct Links {
        const char* folder;
        std::string* field;
    };
    for (auto [folder, field] :
         {Links{"/dev/disk/by-label", &ids.label}, Links{"/dev/disk/by-uuid", &ids.uuid}}) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code link_ec;
            if (fs::canonical(it->path(), link_ec) != device || link_ec) continue;
            *field = decode_udev_name(it->path().filename().string());
            ids.known = true;
            break;
        }
    }
    return ids;
}

FsIds fs_ids(const Drive& drive) {
    if (drive.type == DriveType::Network) return {};
    std::string file = backing_file(drive);
    if (file.empty()) return {};
    // The superblock itself is the truth; udev's copies are for devices this user cannot read.
    FsIds ids = probe_ids(file);
    if (!ids.known) ids = udev_record_ids(file);
    if (!ids.known) ids = udev_link_ids(file);
    return ids;
}

// Whether the mount the drive was listed from is still in place: a medium that went away may
// leave its mount point behind as a plain folder of another file system.
bool still_mounted(const Drive& drive) {
    if (drive.dev_id.empty()) return true;
    std::vector<MountEntry> table = read_mount_table();
    if (table.empty()) return true;
    const MountEntry* last = nullptr;
    for (const MountEntry& e : table)
        if (e.mount_point == drive.mount_point) last = &e;
    return last && last->dev_id == drive.dev_id && last->fs_root == drive.fs_root;
}

} // namespace

std::string decode_udev_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            hex_value(name[i + 2]) >= 0 && hex_value(name[i + 3]) >= 0) {
            out += char(hex_value(name[i + 2]) * 16 + hex_value(name[i + 3]));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

std::optional<std::uint32_t> serial_from_uuid(std::string_view uuid, std::string_view fs_type) {
    std::string digits;
    bool dashed = false;
    for (char c : uuid) {
        if (hex_value(c) >= 0)
            digits += c;
        else if (c == '-')
            dashed = true;
        else
            return std::nullopt;
    }
    if (digits.empty()) return std::nullopt;
    // NTFS's serial is 64 bits, written as 16 hex digits; Windows shows its low half.
    bool ntfs = fs_type == "ntfs" || fs_type == "ntfs3" || fs_type == "ntfs-3g" ||
                (fs_type == "fuseblk" && !dashed);
    std::string_view used = digits;
    if (ntfs && digits.size() == 16)
        used = used.substr(8);
    else
        used = used.substr(0, 8);
    std::uint32_t serial = 0;
    for (char c : used)
        serial = serial << 4 | std::uint32_t(hex_value(c));
    return serial;
}

std::string drive_fs_label(const Drive& drive) {
    return fs_ids(drive).label;
}

std::optional<VolumeInfo> query_volume(const Drive& drive) {
    if (drive.mount_point.empty() || !still_mounted(drive)) return std::nullopt;
    struct statvfs st {};
    if (::statvfs(drive.mount_point.c_str(), &st) != 0) return std::nullopt;
    FsIds ids = fs_ids(drive);
    std::optional<std::uint32_t> serial;
    if (!ids.uuid.empty())
        serial = serial_from_uuid(ids.uuid, ids.type.empty() ? drive.fs_type : ids.type);
    if (!serial) serial = std::uint32_t(st.f_fsid);
    return VolumeInfo{ids.label, *serial};
}

std::optional<VolumeInfo> query_volume(char letter) {
    std::optional<Drive> drive = find_drive(letter);
    if (!drive) return std::nullopt;
    return query_volume(*drive);
}

} // namespace qv
