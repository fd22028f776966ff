// Quillvane: WalkFolder, which writes the catalog lines of a folder and everything below it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "archive/listers.h"
#include "catalog/catalog_stream.h"
#include "scan/shell_namespace.h"

namespace qv {

// The catalog a scan writes, when it may lie on the disk being walked: the folder it is in
// (device and inode number), the name it will have and the temporary file it is written to.
// The walk lists the catalog under its final name where it meets that name, also before the
// catalog first exists, and never lists the temporary file, so that rescans of an unchanged
// disk give identical catalogs.
struct OwnCatalog {
    unsigned long long dev = 0, ino = 0;
    std::string final_name;
    std::string temp_name;
};

// In the folder that holds the catalog being written: the catalog's final name in its sorted
// place instead of the temporary file (listing is folder's entries; applying it twice changes
// nothing).
void list_own_catalog(const OwnCatalog& own, const ShellFolder& folder,
                      ShellFolder::Listing& listing);

// The descriptors the process holds now; nullopt where they cannot be counted (no /proc).
std::optional<std::size_t> descriptors_in_use();

// Writes one line per item of the folder folder_path ("c:\" or a folder's full path ending
// with a backslash): its path, a backslash for folders and listed archives, a line end; walks
// each folder before the next item, and lists archives right after their line while the
// current scan's Scan Archives state is on. What cannot be read contributes nothing.
// The progress sink of the running scan (archive/progress.h) shows the path and pumps messages.
// own, when given, is the catalog being written (above).
void WalkFolder(const MountLookup& mounts, CatalogWriter& out, std::string_view folder_path,
                const OwnCatalog* own = nullptr);

// Lists one open archive file of the given path text (without its backslash) after its archive
// line has been written: empties the archive directory list, runs the lister, frees the list.
void DispatchArchive(CatalogWriter& out, std::string path_text, int fd, ArchiveLister lister);

} // namespace qv
