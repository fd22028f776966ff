// Quillvane: the folder namespace the walker enumerates: drive paths like "C:\docs\" on top of
// the mounted file systems.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Attribute bits of an item, as the walker tests them.
inline constexpr unsigned SFGAO_FOLDER = 0x20000000;
inline constexpr unsigned SFGAO_FILESYSTEM = 0x40000000;

// Maps drive letters to mount points. The default asks the drive list.
using MountLookup = std::function<std::optional<std::string>(char letter)>;
MountLookup system_mount_lookup();

// Whether a name can stand as one component of a catalog line; one that holds a backslash, CR
// or LF is known only in wide form, and the walker writes "Unknown" for it.
bool fits_catalog_line(std::string_view name);

// An open folder of the namespace. Parsing "X:\dir\sub\" opens the drive's mount point
// followed by dir/sub, never through a link and never into another mount. A disk is one file
// system: a folder where another mount begins is a folder, but not one of this disk.
class ShellFolder {
  public:
    // One entry of the folder: its name (bytes, pointing into the Listing) and its kind.
    struct Item {
        std::string_view name;
        enum Kind : std::uint8_t { Other, File, Folder } kind;
    };
    // The entries of one folder, in byte order of their names ("." and ".." left out, hidden
    // ones included), so that rescans of an unchanged disk give identical catalogs.
    struct Listing {
        std::vector<Item> items;
        std::string names; // storage the items point into
    };
    // What opening a sub-folder found. NoDescriptor: the process has no descriptor free.
    enum class Open { Walkable, OtherMount, Unreadable, NoDescriptor };

    ShellFolder() = default;
    ~ShellFolder();
    ShellFolder(ShellFolder&& other) noexcept;
    ShellFolder& operator=(ShellFolder&& other) noexcept;
    ShellFolder(const ShellFolder&) = delete;
    ShellFolder& operator=(const ShellFolder&) = delete;

    // Opens the folder a display path names. Fails for an unknown drive letter, a path that
    // is not of the form "X:\...", a component that is a link or another file system, or a
    // folder that cannot be opened.
    static std::optional<ShellFolder> parse(const MountLookup& mounts,
                                            std::string_view display_path);

    // Reads the folder's entries into listing (reusing its storage). An unreadable folder has none.
    void enumerate(Listing& listing) const;

    // Opens the sub-folder name. Walkable: child is open. OtherMount: another file system (or
    // a bind mount) begins there. Unreadable: a folder of this disk that cannot be opened.
    Open open_folder(std::string_view name, ShellFolder& child) const;

    // Opens the folder at path rel ("sub/dir", relative to this folder) in one step, as
    // open_folder() would component by component: never through a link, never into another
    // mount. For reading ahead on another thread, which cannot use the walk's descriptors.
    // False when it cannot be opened so (also on a kernel without that one step).
    bool open_below(const std::string& rel, ShellFolder& child) const;

    // A folder read ahead at path rel below root (which outlives it), known by its inode
    // number: it holds no descriptor until one is needed in it, and then opens as open_below()
    // does, and only as that very folder; when it cannot, it acts as a folder that cannot be
    // read. Its device is root's (a folder of another mount is never walked).
    static ShellFolder deferred(const ShellFolder& root, const std::string& rel,
                                unsigned long long ino);

    // A deferred folder that could not be opened when a descriptor was needed in it (its
    // volume gone, or it was moved): what its files hold can no longer be known.
    bool lost() const { return lost_; }

    // Whether this is the folder of that device and inode number.
    bool is_folder(unsigned long long dev, unsigned long long ino) const;
    // The device and inode number of the open folder; false when it is not open.
    bool identify(unsigned long long& dev, unsigned long long& ino) const;
    // The same folder on a descriptor of its own, for reading it on another thread while this
    // one walks (and may park); nullopt when it is not open or no descriptor is free.
    std::optional<ShellFolder> duplicate() const;

    // Closes the folder's descriptor for a while, to lend it to a deeper folder, remembering
    // which folder it was. Enumerating, opening or probing through a parked folder fails.
    void park();
    bool parked() const { return fd_ < 0 && parked_ino_ != 0; }
    // Opens a parked folder again as "..", the parent of child (one of its open sub-folders).
    // False when that parent is no longer this folder (child was moved meanwhile) or it
    // cannot be opened; the folder stays parked.
    bool reopen_as_parent_of(const ShellFolder& child);

    // Opens a file for reading as an archive: regular files only, never a FIFO or device, never
    // through a link. -1 on failure, with errno set.
    int open_file(std::string_view name) const;

    // A file system path of an entry, for the volume probes: through the open folder
    // (/proc/self/fd) where the system has it, so it holds after the volume is unmounted.
    std::string fs_path(std::string_view name) const;

  private:
    bool ensure_open() const; // a deferred folder is opened now; false: it has no descriptor

    mutable int fd_ = -1;
    // A deferred folder not opened yet: where it is, and which it is.
    mutable const ShellFolder* deferred_root_ = nullptr;
    std::string deferred_rel_;
    unsigned long long deferred_ino_ = 0;
    mutable bool lost_ = false;
    std::string fs_path_; // "/mnt/disk/docs"
    unsigned long long dev_ = 0;
    unsigned long long parked_ino_ = 0; // the inode of a parked folder, 0 otherwise
};

} // namespace qv
