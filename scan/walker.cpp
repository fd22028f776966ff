// Quillvane: WalkFolder, which writes the catalog lines of a folder and everything below it.
#include "scan/walker.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "archive/archive_stream.h"
#include "archive/emitter.h"
#include "archive/progress.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "scan/archive_kind.h"
#include "scan/folder_prefetch.h"
#include "scan/read_ahead.h"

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
        const std::size_t in_use = descriptors_in_use().value_or(16); // no /proc: a guess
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

bool out_of_descriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// Whether the walk has archives listed ahead on worker threads (folders are read ahead by
// FolderPrefetch, below). Handing an archive to another thread item by item costs about as
// much as reading it from the page cache (and threads opening and closing files contend for
// the process's descriptor table), so these workers only pay where reading waits for the disk
// or the network: the walk times its own reads and starts the workers once they take long.
// QV_SCAN_READ_AHEAD=on starts them at once, =all too and has the walk wait for everything handed
// to them (the tests' way to have their work used), =off never; QV_THREADS=1 (or one processor)
// reads everything on the walk's thread.
class ReadAheadSwitch {
  public:
    explicit ReadAheadSwitch(const CatalogWriter& out) : out_(out), workers_(worker_count()) {
        const char* mode = std::getenv("QV_SCAN_READ_AHEAD");
        const std::string_view m = mode ? mode : "";
        if (workers_ <= 1 || m == "off") {
            workers_ = 1;
        } else if (m == "on" || m == "all") {
            ahead_.emplace(workers_, out_, m == "all");
        }
    }

    ScanReadAhead* get() { return ahead_ ? &*ahead_ : nullptr; }
    // Whether the walk's own reads are being timed.
    bool timing() const { return workers_ > 1 && !ahead_; }
    // One folder enumerated or archive listed by the walk itself, and how long it took.
    // The median of a few reads decides: a large folder or a moment without the processor
    // makes one read slow, a slow disk makes most of them slow.
    void timed(std::chrono::steady_clock::duration took) {
        sample_[count_++] = took;
        if (count_ < kSample) return;
        std::nth_element(sample_, sample_ + kSample / 2, sample_ + kSample);
        if (sample_[kSample / 2] > kSlowRead) ahead_.emplace(workers_, out_);
        count_ = 0;
    }

  private:
    static constexpr unsigned kSample = 63;
    static constexpr auto kSlowRead = std::chrono::microseconds(100);
    const CatalogWriter& out_;
    unsigned workers_;
    unsigned count_ = 0;
    std::chrono::steady_clock::duration sample_[kSample];
    std::optional<ScanReadAhead> ahead_;
};

// Workers read the folders ahead of the walk whenever there are processors for them: reading
// a folder keeps the kernel busy far longer than writing its lines keeps the walk, on a warm
// cache too. QV_SCAN_READ_AHEAD=off (or QV_THREADS=1) leaves every folder to the walk, =all has
// the walk wait for every folder a worker can read.
std::unique_ptr<FolderPrefetch> start_prefetch(const ShellFolder& folder, const OwnCatalog* own) {
    const unsigned workers = worker_count();
    const char* mode = std::getenv("QV_SCAN_READ_AHEAD");
    const std::string_view m = mode ? mode : "";
    if (workers <= 1 || m == "off") return nullptr;
    return FolderPrefetch::start(folder, workers, own, m == "all");
}

// Times a read of the walk's own while the switch wants to know.
class ReadTimer {
  public:
    explicit ReadTimer(ReadAheadSwitch& sw) : sw_(sw.timing() ? &sw : nullptr) {
        if (sw_) start_ = std::chrono::steady_clock::now();
    }
    ~ReadTimer() {
        if (sw_) sw_->timed(std::chrono::steady_clock::now() - start_);
    }

  private:
    ReadAheadSwitch* sw_;
    std::chrono::steady_clock::time_point start_;
};

// The catalog lines and progress of an archive a worker listed ahead, as if listed here.
void take_listed_archive(CatalogWriter& out, const ReadAheadItem& item) {
    for (const ReadAheadItem::Shown& shown : item.shown) {
        for (std::uint64_t i = 0; i < shown.pumps_before; ++i)
            progress_pump();
        progress_show_path(shown.path);
    }
    for (std::uint64_t i = 0; i < item.pumps_after; ++i)
        progress_pump();
    out.append_written(item.bytes, item.lines);
}

// Walks one open folder whose display path (ending with a backslash) is in path; path is
// used as the working buffer for its items' paths and is given back as it came. With the
// read-ahead on, workers read its sub-folders and archives before the walk reaches them;
// listed, when not null, is the folder's listing as a worker read it.
void walk_open_folder(CatalogWriter& out, FolderChain& chain, const OwnCatalog* own,
                      ShellFolder& folder, std::string& path, ReadAheadSwitch& read_ahead,
                      ShellFolder::Listing* listed, FolderPrefetch* prefetch,
                      FolderPrefetch::Node* node) {
    ShellFolder::Listing read_here;
    if (!listed) {
        ReadTimer timer(read_ahead);
        folder.enumerate(read_here);
    }
    ScanReadAhead* const ahead = read_ahead.get();
    ShellFolder::Listing& listing = listed ? *listed : read_here;
    if (own) list_own_catalog(*own, folder, listing);
    if (node) prefetch->plan(*node, listing);
    const std::size_t base = path.size();
    const std::size_t count = listing.items.size();

    // For the read-ahead: the sub-folders, and the archives with the lister they would get
    // now, handed to the workers. The walk decides every item anew when it comes to it, and
    // takes what was read ahead only when it decides the same.
    ScanReadAhead::Folder plan(ahead, folder, ahead ? count : 0);
    if (ahead) {
        const bool look_inside = look_inside_compressed_now();
        for (std::size_t i = 0; i < count; ++i) {
            const ShellFolder::Item& item = listing.items[i];
            const bool known = fits_catalog_line(item.name);
            if (item.kind == ShellFolder::Item::Folder) {
                if (known && !prefetch) plan.add_folder(i, item.name);
                continue;
            }
            if (item.kind != ShellFolder::Item::File) continue;
            path.resize(base);
            path += item.name;
            const std::string_view text = known ? std::string_view(path) : kUnknown;
            if (text.size() < 5) continue;
            const ArchiveKind* kind = kind_for_scan(
                text, [&] { return folder.fs_path(item.name); }, true, look_inside);
            if (kind && kind->lister) plan.add_archive(i, item.name, text, kind->lister);
        }
    }

    for (std::size_t i = 0; i < count; ++i) {
        const ShellFolder::Item& item = listing.items[i];
        struct Taken {
            ScanReadAhead::Folder& plan;
            ReadAheadItem* item;
            ~Taken() { plan.release(item); }
        } ahead_item{plan, plan.take(i)};
        progress_pump();
        const bool known = fits_catalog_line(item.name);
        path.resize(base);
        path += item.name;
        std::string_view text = known ? std::string_view(path) : kUnknown;

        if (item.kind == ShellFolder::Item::Folder) {
            ShellFolder child;
            FolderPrefetch::Node* child_node = nullptr;
            ShellFolder::Listing* prefetched =
                node ? prefetch->take(*node, i, child, child_node) : nullptr;
            ShellFolder::Open opened = ShellFolder::Open::Walkable;
            if (!prefetched) {
                opened = folder.open_folder(item.name, child);
                while (opened == ShellFolder::Open::NoDescriptor && chain.park_one())
                    opened = folder.open_folder(item.name, child);
            }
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
            // What a worker enumerated is used only for the very folder opened here.
            ReadAheadItem* read = ahead_item.item;
            const bool same = read && read->usable && child.is_folder(read->dev, read->ino);
            chain.enter(child);
            walk_open_folder(out, chain, own, child, path, read_ahead,
                             prefetched ? prefetched
                             : same     ? &read->listing
                                        : nullptr,
                             prefetch, child_node);
            if (child_node) prefetch->leave(*child_node);
            if (!chain.leave()) break;
            continue;
        }

        // The check boxes are read now, for this item, whatever was read ahead.
        const ArchiveKind* kind = nullptr;
        if (item.kind == ShellFolder::Item::File && text.size() >= 5)
            kind = kind_for_scan(
                text, [&] { return folder.fs_path(item.name); }, scan_archives_now(),
                look_inside_compressed_now());
        // A folder read ahead whose volume went away before the walk needed it open: what a
        // look at its files would have shown is not known, so nothing more of it is written.
        if (folder.lost()) break;
        out.verbatim_line(text, kind ? "\\" : "");
        if (!kind) continue;
        if (ahead_item.item && ahead_item.item->usable && ahead_item.item->lister == kind->lister) {
            take_listed_archive(out, *ahead_item.item);
            continue;
        }
        ReadTimer timer(read_ahead);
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

void list_own_catalog(const OwnCatalog& own, const ShellFolder& folder,
                      ShellFolder::Listing& listing) {
    if (!folder.is_folder(own.dev, own.ino)) return;
    auto& items = listing.items;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const ShellFolder::Item& i) { return i.name == own.temp_name; }),
                items.end());
    auto at =
        std::lower_bound(items.begin(), items.end(), std::string_view(own.final_name),
                         [](const ShellFolder::Item& i, std::string_view n) { return i.name < n; });
    if (at == items.end() || at->name != own.final_name)
        items.insert(at, {own.final_name, ShellFolder::Item::File});
}

std::optional<std::size_t> descriptors_in_use() {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return std::nullopt;
    std::size_t count = 0;
    while (const dirent* e = ::readdir(fds))
        if (e->d_name[0] != '.') ++count;
    ::closedir(fds);
    return count;
}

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
    ReadAheadSwitch read_ahead(out);
    std::unique_ptr<FolderPrefetch> prefetch = start_prefetch(*folder, own);
    walk_open_folder(out, chain, own, *folder, path, read_ahead, nullptr, prefetch.get(),
                     prefetch ? prefetch->root() : nullptr);
}

} // namespace qv
