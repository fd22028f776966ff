// Quillvane: WalkFolder, which writes the catalog lines of a folder and everything below it.
#include "scan/walker.h"

#include <unistd.h>

#include "archive/archive_stream.h"
#include "archive/emitter.h"
#include "archive/progress.h"
#include "scan/archive_kind.h"

namespace qv {

namespace {

bool scan_archives_now() {
    ScanProgress* sink = current_scan_progress();
    return sink ? sink->scan_archives() : true;
}

void walk_open_folder(CatalogWriter& out, const ShellFolder& folder) {
    for (const ShellItem& item : folder.enumerate()) {
        progress_pump();
        const bool walkable = (item.attributes & SFGAO_FOLDER) && (item.attributes & SFGAO_FILESYSTEM);
        ArchiveKind kind = ArchiveKind::None;
        std::string fs_path;
        if (!walkable && (item.attributes & SFGAO_FILESYSTEM) && item.display.size() >= 5) {
            fs_path = folder.fs_path(item);
            kind = classify_archive(item.display, fs_path.c_str());
        }
        if (walkable) {
            out.line(item.display, "\\");
            progress_show_path(item.display + "\\");
            // A name known only in wide form ("Unknown") cannot be parsed again: nothing below it.
            if (item.display != "Unknown")
                if (auto child = folder.bind(item)) walk_open_folder(out, *child);
            continue;
        }
        if (!scan_archives_now()) kind = ArchiveKind::None;
        out.line(item.display, kind != ArchiveKind::None ? "\\" : "");
        if (kind == ArchiveKind::None) continue;
        int fd = folder.open_file(item);
        if (fd < 0) continue;
        DispatchArchive(out, item.display, fd, lister_for(kind));
        ::close(fd);
    }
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
    walk_open_folder(out, *folder);
}

} // namespace qv
