// Quillvane: WalkFolder, which writes the catalog lines of a folder and everything below it.
#include "scan/walker.h"

#include <unistd.h>

#include "archive/archive_stream.h"
#include "archive/emitter.h"
#include "archive/progress.h"
#include "platform/text.h"
#include "scan/archive_kind.h"

namespace qv {

namespace {

constexpr std::string_view kUnknown = "Unknown";

bool scan_archives_now() {
    ScanProgress* sink = current_scan_progress();
    return sink ? sink->scan_archives() : true;
}

// Walks one open folder whose display path (ending with a backslash) is in path; path is
// used as the working buffer for its items' paths and is given back as it came.
void walk_open_folder(CatalogWriter& out, const ShellFolder& folder, std::string& path) {
    ShellFolder::Listing listing;
    folder.enumerate(listing);
    const std::size_t base = path.size();
    for (const ShellFolder::Item& item : listing.items) {
        progress_pump();
        const bool known = fits_catalog_line(item.name);
        path.resize(base);
        path += item.name;
        std::string_view text = known ? std::string_view(path) : kUnknown;

        if (item.kind == ShellFolder::Item::Folder) {
            ShellFolder child;
            ShellFolder::Open opened = folder.open_folder(item.name, child);
            if (opened == ShellFolder::Open::OtherMount) { // a folder, but not of this disk
                out.verbatim_line(text);
                continue;
            }
            out.verbatim_line(text, "\\");
            // A name known only in wide form cannot be parsed again: nothing below it.
            if (!known) {
                progress_show_path("Unknown\\");
                continue;
            }
            path += '\\';
            progress_show_path(path);
            if (opened == ShellFolder::Open::Walkable) walk_open_folder(out, child, path);
            continue;
        }

        ArchiveKind kind = ArchiveKind::None;
        if (item.kind == ShellFolder::Item::File && text.size() >= 5)
            kind = classify_archive(text, [&] { return folder.fs_path(item.name); });
        if (!scan_archives_now()) kind = ArchiveKind::None;
        out.verbatim_line(text, kind != ArchiveKind::None ? "\\" : "");
        if (kind == ArchiveKind::None) continue;
        int fd = folder.open_file(item.name);
        if (fd < 0) continue;
        DispatchArchive(out, std::string(text), fd, lister_for(kind));
        ::close(fd);
    }
    path.resize(base);
}

} // namespace

void DispatchArchive(CatalogWriter& out, std::string path_text, int fd, ArchiveLister lister) {
    path_text += '\\';
    FreeArchiveDirList();
    if (lister) {
        ArchiveStream in(fd);
        lister(out, path_text, in);
    }
    FreeArchiveDirList();
}

void WalkFolder(const MountLookup& mounts, CatalogWriter& out, std::string_view folder_path) {
    progress_show_path(folder_path);
    auto folder = ShellFolder::parse(mounts, folder_path);
    if (!folder) return;
    // Items' display names spell the drive root in upper case: C:\docs\letter.txt.
    std::string path(folder_path);
    path[0] = ascii_upper(path[0]);
    if (path.back() != '\\') path += '\\';
    walk_open_folder(out, *folder, path);
}

} // namespace qv
