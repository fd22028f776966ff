// Quillvane: the folder namespace the walker enumerates: drive paths like "C:\docs\" on top of
// the mounted file systems.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Attribute bits of an item, as the walker tests them.
inline constexpr unsigned SFGAO_FOLDER = 0x20000000;
inline constexpr unsigned SFGAO_FILESYSTEM = 0x40000000;

// One item of a folder.
struct ShellItem {
    std::string name;         // the file system's name of the entry (bytes)
    std::string display;      // full parsing path, drive root in upper case; or "Unknown"
    unsigned attributes = 0;  // SFGAO_FOLDER / SFGAO_FILESYSTEM
};

// Maps drive letters to mount points. The default asks the drive list.
using MountLookup = std::function<std::optional<std::string>(char letter)>;
MountLookup system_mount_lookup();

// An open folder of the namespace. Parsing "X:\dir\sub\" opens the drive's mount point
// followed by dir/sub. Enumeration yields every entry but "." and "..", hidden ones included,
// in byte order of their names, so rescans of an unchanged disk give identical catalogs.
class ShellFolder {
public:
    ShellFolder() = default;
    ~ShellFolder();
    ShellFolder(ShellFolder&& other) noexcept;
    ShellFolder& operator=(ShellFolder&& other) noexcept;
    ShellFolder(const ShellFolder&) = delete;
    ShellFolder& operator=(const ShellFolder&) = delete;

    // Opens the folder a display path names. Fails for an unknown drive letter, a path that
    // is not of the form "X:\...", a component that is a link, another file system, or a
    // folder that cannot be opened.
    static std::optional<ShellFolder> parse(const MountLookup& mounts, std::string_view display_path);

    // Opens the item's folder below this one (an item with both attributes).
    std::optional<ShellFolder> bind(const ShellItem& item) const;

    // The folder's items; an unreadable folder has none.
    std::vector<ShellItem> enumerate() const;

    // The file system path of an item, for opening archives and probing volumes.
    std::string fs_path(const ShellItem& item) const;
    // Opens an item for reading as an archive: regular files only, never a FIFO or device, never
    // through a link. -1 on failure.
    int open_file(const ShellItem& item) const;

    const std::string& display_path() const { return display_; }

private:
    int fd_ = -1;
    std::string display_; // "C:\docs\" : drive root in upper case, ends with a backslash
    std::string fs_path_; // "/mnt/disk/docs"
    unsigned long long dev_ = 0;
};

} // namespace qv
