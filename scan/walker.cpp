// Quillvane: WalkFolder, which writes the catalog lines of a folder and everything below it.
#include "scan/walker.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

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

bool look_inside_compressed_now() {
    ScanProgress* sink = current_scan_progress();
    return sink && sink->look_inside_compressed();
}

// The descriptors the process holds now; a guess of a few where /proc is missing.
std::size_t descriptors_in_use() {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return 16;
    std::size_t count = 0;
    while (const dirent* e = ::readdir(fds))
        if (e->d_name[0] != '.') ++count;
    ::closedir(fds);
    return count;
}

// The folders from the start of the walk down to the one being read, each holding a
// descriptor. A tree deeper than the descriptors the process may hold would lose everything
// below the level where they ran out, so the chain keeps at most half the descriptors that
// were free when the walk began (the rest stay for the catalog, archives and volume probes):
// the highest folders, needed last, are parked first, and each is opened again through ".."
// of its sub-folder when the walk climbs back to it.
class FolderChain {
public:
    FolderChain() {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
        const std::size_t in_use = descriptors_in_use();
        const std::size_t free = limit.rlim_cur > in_use ? limit.rlim_cur - in_use : 0;
        budget_ = std::max<std::size_t>(kMinimumOpen, free / 2);
    }

    // The walk goes down into folder.
    void enter(ShellFolder& folder) {
        levels_.push_back(&folder);
        while (levels_.size() - first_open_ > budget_)
            if (!park_one()) break;
    }

    // The walk climbs back from the current folder. False when its parent, parked, cannot be
    // opened again: then nothing more of the parent can be read.
    bool leave() {
        ShellFolder* child = levels_.back();
        levels_.pop_back();
        if (levels_.empty()) return true;
        first_open_ = std::min(first_open_, levels_.size() - 1);
        ShellFolder* parent = levels_.back();
        return !parent->parked() || parent->reopen_as_parent_of(*child);
    }

    // Frees one descriptor by parking the highest open folder above the current one; false
    // when there is none.
    bool park_one() {
        if (first_open_ + 1 >= levels_.size()) return false;
        levels_[first_open_++]->park();
        return true;
    }

private:
    static constexpr std::size_t kMinimumOpen = 4;
    std::vector<ShellFolder*> levels_;
    std::size_t first_open_ = 0;
    std::size_t budget_ = SIZE_MAX;
};

// In the folder that holds the catalog being written: the catalog's final name in its sorted
// place instead of the temporary file.
void list_own_catalog(const OwnCatalog& own, const ShellFolder& folder, ShellFolder::Listing& listing) {
    if (!folder.is_folder(own.dev, own.ino)) return;
    auto& items = listing.items;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const ShellFolder::Item& i) { return i.name == own.temp_name; }),
                items.end());
    auto at = std::lower_bound(items.begin(), items.end(), std::string_view(own.final_name),
                               [](const ShellFolder::Item& i, std::string_view n) { return i.name < n; });
    if (at == items.end() || at->name != own.final_name)
        items.insert(at, {own.final_name, ShellFolder::Item::File});
}

bool out_of_descriptors(int error) { return error == EMFILE || error == ENFILE; }

// Walks one open folder whose display path (ending with a backslash) is in path; path is
// used as the working buffer for its items' paths and is given back as it came.
void walk_open_folder(CatalogWriter& out, FolderChain& chain, const OwnCatalog* own,
                      ShellFolder& folder, std::string& path) {
    ShellFolder::Listing listing;
    folder.enumerate(listing);
    if (own) list_own_catalog(*own, folder, listing);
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
            while (opened == ShellFolder::Open::NoDescriptor && chain.park_one())
                opened = folder.open_folder(item.name, child);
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
            if (opened != ShellFolder::Open::Walkable) continue;
            chain.enter(child);
            walk_open_folder(out, chain, own, child, path);
            if (!chain.leave()) break;
            continue;
        }

        const ArchiveKind* kind = nullptr;
        if (item.kind == ShellFolder::Item::File && text.size() >= 5)
            kind = kind_for_scan(text, [&] { return folder.fs_path(item.name); }, scan_archives_now(),
                                 look_inside_compressed_now());
        out.verbatim_line(text, kind ? "\\" : "");
        if (!kind) continue;
        int fd = folder.open_file(item.name);
        while (fd < 0 && out_of_descriptors(errno) && chain.park_one())
            fd = folder.open_file(item.name);
        if (fd < 0) continue;
        DispatchArchive(out, std::string(text), fd, kind->lister);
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

void WalkFolder(const MountLookup& mounts, CatalogWriter& out, std::string_view folder_path,
                const OwnCatalog* own) {
    progress_show_path(folder_path);
    auto folder = ShellFolder::parse(mounts, folder_path);
    if (!folder) return;
    // Items' display names spell the drive root in upper case: C:\docs\letter.txt.
    std::string path(folder_path);
    path[0] = ascii_upper(path[0]);
    if (path.back() != '\\') path += '\\';
    FolderChain chain;
    chain.enter(*folder);
    walk_open_folder(out, chain, own, *folder, path);
}

} // namespace qv
