// Quillvane: the drive list and the volume query (the drive letters of the catalog names).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class DriveType { Fixed, Removable, Optical, Network, Image, Floppy };

// One mounted file system that holds files a user would catalogue.
struct Drive {
    char letter = 0;          // 'c' for the root file system, 'd'..'z' as first seen; lower case
    std::string mount_point;  // absolute path, e.g. "/media/usb"
    std::string device;       // mount source, e.g. "/dev/sdb1", "//server/share"
    std::string fs_type;      // e.g. "ext4", "vfat", "nfs4"
    std::string label;        // file system label or network name, for the picker; may be empty
    DriveType type = DriveType::Fixed;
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
};

// The drives described by a mount table in /proc/self/mountinfo form, with their letters from
// store (new drives get the lowest free letter from d to z and are remembered). Pseudo file
// systems are left out; the same mount seen twice is listed once. Sorted by letter.
std::vector<Drive> drives_from_mountinfo(std::string_view mountinfo, DriveLetterStore& store);

// The drives of this machine (from /proc/self/mountinfo and the default letter store).
std::vector<Drive> list_drives();

// The drive with that letter (either case), if there is one now.
std::optional<Drive> find_drive(char letter);

// The drive holding path (the longest mount point that contains it), e.g. for the current
// directory at start-up.
std::optional<Drive> drive_of_path(const std::string& path);

// What the volume query returns.
struct VolumeInfo {
    std::string label;       // empty when the file system has none
    std::uint32_t serial = 0;
};

// The volume label and the 32-bit serial of the drive with that letter. Empty when the drive
// is unknown or its mount point cannot be queried ("Unable to read disk").
std::optional<VolumeInfo> query_volume(char letter);
std::optional<VolumeInfo> query_volume(const Drive& drive);

// The serial number derived from a file system UUID: FAT/exFAT "ABCD-1234" -> 0xABCD1234;
// NTFS's 16 hex digits -> the low 32 bits; other UUIDs -> their first 8 hex digits.
// Empty when the text holds no usable hex digits.
std::optional<std::uint32_t> serial_from_uuid(std::string_view uuid, std::string_view fs_type);

} // namespace qv
