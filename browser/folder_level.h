// Quillvane: the browse path, the folder-level fill and the list order of the main window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/dirpath.h"

namespace qv {

// The browse path: the names the main window has descended into, a list of DIRPATH nodes
// reached through its first node (nullptr: the path is empty, the disk list is shown). The
// first node names the catalog file (relative to the catalog directory); every further node
// is a folder name as a folder level lists it, with its trailing backslash. Nodes are added
// and removed only at the end; these functions allocate and free them.
void browse_path_append(DIRPATH*& first, std::string name);
// Removes the last node; does nothing on an empty path.
void browse_path_remove_last(DIRPATH*& first);
void browse_path_clear(DIRPATH*& first);
// The number of nodes, catalog node included: the level shown (0 = the disk list).
std::size_t browse_path_length(const DIRPATH* first);

// A browse path that owns its nodes (the command line, tests).
class BrowsePath {
  public:
    BrowsePath() = default;
    ~BrowsePath() { browse_path_clear(first_); }
    BrowsePath(const BrowsePath&) = delete;
    BrowsePath& operator=(const BrowsePath&) = delete;

    bool empty() const { return first_ == nullptr; }
    std::size_t length() const { return browse_path_length(first_); }
    const DIRPATH* first() const { return first_; }
    void append(std::string name) { browse_path_append(first_, std::move(name)); }
    void remove_last() { browse_path_remove_last(first_); }

  private:
    DIRPATH* first_ = nullptr;
};

// The current folder path: the drive root followed by the names of every node after the first.
std::string current_folder_path(std::string_view drive_root, const DIRPATH* first);
inline std::string current_folder_path(std::string_view drive_root, const BrowsePath& path) {
    return current_folder_path(drive_root, path.first());
}

// Reads a catalog file and appends to entries the names of one folder level: the pieces the
// catalog reader yields whose level (counted backslashes) equals `level` and which begin with
// `folder_path`, letter case of a to z ignored. The name is the text after the piece's last
// counted backslash, a container keeping its trailing backslash. Only a real line end is
// dropped: a piece cut off by the line buffer, or a last line without line end, keeps all its
// characters. Entries come in catalog order (a line that occurs twice gives two entries).
// block_size is the read size (0: the default). A large catalog is cut at line starts and its
// parts of at least part_bytes (0: 4 MiB) read on `workers` threads (0: worker_count(); 1: this
// thread alone), their entries joined in file order, which gives exactly the entries of one
// read. Returns false when the file cannot be opened or is no regular file.
bool scan_level_entries(const std::string& catalog_path, std::string_view folder_path,
                        std::size_t level, std::vector<std::string>& entries,
                        std::size_t block_size = 0, unsigned workers = 0,
                        std::uint64_t part_bytes = 0);

// One folder level as the main window shows it.
struct FolderLevel {
    bool catalog_read = false;        // false when the catalog file could not be opened
    std::string folder_path;          // the caption of Label1
    std::vector<std::string> entries; // in catalog order; sort_list_items() orders them
};

// The folder-level fill for a non-empty browse path: reads the catalog file named by the first
// node (relative to the current directory): takes the first three characters of its first line
// as the drive root, then reads the file again for the entries of the level the path
// designates (its length), with the current folder path as the prefix. A catalog
// that cannot be opened, or an empty one, gives no entries and a folder path made of the folder
// names alone. A first line shorter than three characters leaves a root that holds its line
// end, which no line can begin with: the level is then empty.
FolderLevel fill_folder_level(const DIRPATH* first);
inline FolderLevel fill_folder_level(const BrowsePath& path) {
    return fill_folder_level(path.first());
}

// Where a search hit lies for the main window: the folders to descend into below the disk's
// top level, each as a level lists it (with its trailing backslash), and the entry that the
// last of those levels lists for the hit. name and path are the hit's Filename and Path: the
// folders are the components of path after the first one, the drive ("C:"). A folder or archive
// hit is an entry of the folder that holds it. C:\docs\old.zip\2019\jan + notes.txt:
// docs\ old.zip\ 2019\ jan\, entry notes.txt. A path without a backslash (the drive alone,
// or none at all for an "Unknown" line) gives the top level.
struct HitPlace {
    std::vector<std::string> folders;
    std::string entry;
};
HitPlace hit_place(std::string_view name, std::string_view path);

// The order of the main window's sorted list (the disk list and the folder levels): the
// collation of the user's LC_COLLATE with letter case ignored, ties broken by the exact bytes
// so that the order is total; in the C locale bytes compared with A to Z folded.
bool list_item_less(std::string_view a, std::string_view b);
// Sorts the items once, in the list's order (one collation key per item).
void sort_list_items(std::vector<std::string>& items);

// An item that names a container: its text ends in a backslash.
inline bool is_folder_item(std::string_view item) {
    return !item.empty() && item.back() == '\\';
}

// The three check marks of the list's popup menu.
struct ExportMarks {
    bool files = true;       // "&Export Files"
    bool folders = true;     // "E&xport Folders"
    bool full_paths = false; // "Full Path &Names"
};

// The lines an export writes for the list items, in the order given: a folder item when
// folders are marked, a file item when files are marked, and every item at the disk-list
// level; with full paths marked each line is the caption followed by the item.
std::vector<std::string> build_export_list(const std::vector<std::string>& items,
                                           bool disk_list_level, const ExportMarks& marks,
                                           std::string_view caption);

} // namespace qv
