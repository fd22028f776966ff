// Quillvane: the drive list and the volume query (the drive letters of the catalog names).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class DriveType { Fixed, Removable, Optical, Network, Image, Floppy };

// One mounted file system that holds files a user would catalogue.
struct Drive {
    char letter = 0;         // 'c' for the root file system, 'd'..'z' as first seen; lower case
    std::string mount_point; // absolute path, e.g. "/media/usb"
    std::string device;      // mount source, e.g. "/dev/sdb1", "//server/share"
    std::string fs_type;     // e.g. "ext4", "vfat", "nfs4"
    std::string label;       // file system label or network name, for the picker; may be empty
    DriveType type = DriveType::Fixed;
    std::string dev_id;  // "major:minor" of the mount, as the mount table gives it
    std::string fs_root; // the folder of the file system mounted here: "/" unless a bind
                         // mount of a sub-folder
};

// Remembers which letter each drive got, so that a disk scanned twice in the same drive gets
// the same catalog name. The default store is a settings file of the platform layer's own.
class DriveLetterStore {
  public:
    virtual ~DriveLetterStore() = default;
    // The letter remembered for key ("mount:/media/usb", "device:/dev/sr0"), or 0.
    virtual char letter_for(const std::string& key) = 0;
    virtual void remember(const std::string& key, char letter) = 0;
    // Every letter taken by some remembered drive.
    virtual std::vector<char> taken_letters() = 0;
    // The remembered keys, the one whose drive was seen longest ago first (every remember()
    // counts as seeing it). Asked only when d to z are all taken, to reuse the letter of a drive
    // that is not mounted now; a store that keeps no ages returns nothing, and a new drive then
    // gets no letter.
    virtual std::vector<std::string> keys_oldest_first() { return {}; }
    // Drops what is remembered for key (its letter goes to another drive).
    virtual void forget(const std::string& /*key*/) {}
};

// One line of the mount table, its escapes (\040 for a space) decoded.
struct MountEntry {
    std::string dev_id;      // "major:minor"
    std::string fs_root;     // the folder of the file system that is mounted
    std::string mount_point; // where it is mounted
    std::string fs_type;     // "ext4", "fuse.sshfs", ...
    std::string source;      // "/dev/sda1", "server:/export", "proc", ...
};

// Every well-formed line of a mount table in /proc/self/mountinfo form, in table order;
// malformed lines are skipped. A later mount on the same mount point hides the earlier ones;
// both are returned.
std::vector<MountEntry> parse_mountinfo(std::string_view mountinfo);

// This process's mount table (/proc/self/mountinfo), parsed; empty when it cannot be read.
std::vector<MountEntry> read_mount_table();

// The drives described by a mount table in /proc/self/mountinfo form, with their letters from
// store (new drives get the lowest free letter from d to z and are remembered). Pseudo file
// systems are left out; the same mount seen twice is listed once. Sorted by letter.
// The root file system is c whatever its type, /dev/fd0 and /dev/fd1 are a and b; the others
// are remembered by key: "device:/dev/sr0" for an optical drive, "mount:<mount point>" for the
// rest. When d to z are all remembered, a new drive takes the letter of the remembered drive
// seen longest ago that is not mounted now; when every letter is in use by a mounted drive,
// the drives left without one are not listed.
std::vector<Drive> drives_from_mountinfo(std::string_view mountinfo, DriveLetterStore& store);
// The same, with the test whether a block device (e.g. "/dev/sdb1") is a removable medium
// handed in; the form above asks /sys/block/<disk>/removable.
std::vector<Drive>
drives_from_mountinfo(std::string_view mountinfo, DriveLetterStore& store,
                      const std::function<bool(const std::string& device)>& is_removable);

// The drives of this machine (from /proc/self/mountinfo and the default letter store), with
// the file system labels of local drives filled in.
std::vector<Drive> list_drives();

// The drive with that letter (either case), if there is one now.
std::optional<Drive> find_drive(char letter);

// The drive holding path (the longest mount point that contains it), e.g. for the current
// directory at start-up. Empty when path lies on a file system that is no drive (/proc, a
// tmpfs /tmp, ...). A path under a second mount of a listed drive gives that drive.
std::optional<Drive> drive_of_path(const std::string& path);

// The file system label of a local drive, for the picker: what the volume query reports, read
// without touching the mount point. Empty for network drives and when there is none.
std::string drive_fs_label(const Drive& drive);

// What the volume query returns.
struct VolumeInfo {
    std::string label; // empty when the file system has none
    std::uint32_t serial = 0;
};

// The volume label and the 32-bit serial of the drive with that letter. Empty when the drive
// is unknown or its mount point cannot be queried ("Unable to read disk"); for a Drive listed
// earlier, also when its mount has gone since (its mount point may still be a folder).
std::optional<VolumeInfo> query_volume(char letter);
std::optional<VolumeInfo> query_volume(const Drive& drive);

// The serial number derived from a file system UUID: FAT/exFAT "ABCD-1234" -> 0xABCD1234;
// NTFS's 16 hex digits -> the low 32 bits; other UUIDs -> their first 8 hex digits.
// Empty when the text holds no usable hex digits.
// fs_type is the file system's own type where known ("ntfs", as libblkid names it), else the
// mount table's ("fuseblk": a 16-digit UUID there is NTFS's).
std::optional<std::uint32_t> serial_from_uuid(std::string_view uuid, std::string_view fs_type);

// A name from udev's /dev/disk/by-label or by-uuid with its \xHH escapes decoded
// ("My\x20Disk" -> "My Disk"); any other backslash stays as it is.
std::string decode_udev_name(std::string_view name);

} // namespace qv
