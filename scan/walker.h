// Quillvane: WalkFolder, which writes the catalog lines of a folder and everything below it.
#pragma once

#include <string_view>

#include "archive/listers.h"
#include "catalog/catalog_stream.h"
#include "scan/shell_namespace.h"

namespace qv {

// Writes one line per item of the folder folder_path ("c:\" or a folder's full path ending
// with a backslash): its path, a backslash for folders and listed archives, a line end; walks
// each folder before the next item, and lists archives right after their line while the
// current scan's Scan Archives state is on. What cannot be read contributes nothing.
// The progress sink of the running scan (archive/progress.h) shows the path and pumps messages.
void WalkFolder(const MountLookup& mounts, CatalogWriter& out, std::string_view folder_path);

// Lists one open archive file of the given path text (without its backslash) after its archive
// line has been written: empties the archive directory list, runs the lister, frees the list.
void DispatchArchive(CatalogWriter& out, std::string path_text, int fd, ArchiveLister lister);

} // namespace qv
