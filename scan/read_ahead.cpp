// Quillvane: the scan's read-ahead: folders enumerated and archives listed by worker threads
// before the walk reaches them.
#include "scan/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <unistd.h>

#include "archive/progress.h"
#include "scan/walker.h"

namespace qv {

namespace {

// A result larger than this is not kept: the walk reads that folder or archive itself. With
// the number of items out at once this bounds the memory of the read-ahead.
constexpr std::size_t kResultMax = 64 * 1024;
// All results held at once take at most this much; past it, a result is dropped.
constexpr std::size_t kResultBytesMax = 16 << 20;
constexpr std::size_t kBatch = 16; // items a worker takes at once
constexpr auto kPumpWait = std::chrono::milliseconds(20);
constexpr std::size_t kWindowPerWorker = 64;
constexpr std::size_t kWindowMax = 1024;
constexpr std::size_t kOutstandingMax = 2048;
// At most this many folders are read ahead at once (one descriptor each), and never more than
// a sixteenth of the descriptors the process may have, so that the walk's own chain of open
// folders keeps what it counts on.
constexpr std::size_t kDuplicatesMax = 32;

std::size_t duplicates_allowed() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kDuplicatesMax;
    return std::min<std::size_t>(kDuplicatesMax, limit.rlim_cur / 16);
}

// The progress sink of a worker while it lists an archive: writes down what the lister shows
// and pumps, for the walk to do the same when it takes the lines.
class RecordedProgress : public ScanProgress {
  public:
    explicit RecordedProgress(ReadAheadItem& item) : item_(item) {}
    void show_path(std::string_view path) override {
        item_.shown.push_back({item_.pumps_after, std::string(path)});
        item_.pumps_after = 0;
    }
    void pump() override { ++item_.pumps_after; }
    bool scan_archives() const override { return true; }

  private:
    ReadAheadItem& item_;
};

void drop_results(ReadAheadItem& item) {
    item.usable = false;
    ShellFolder::Listing().items.swap(item.listing.items);
    std::string().swap(item.listing.names);
    std::string().swap(item.bytes);
    std::vector<ReadAheadItem::Shown>().swap(item.shown);
}

} // namespace

ScanReadAhead::ScanReadAhead(unsigned workers, const CatalogWriter& out, bool wait_for_all)
    : out_(out), wait_for_all_(wait_for_all), duplicates_max_(duplicates_allowed()),
      window_(std::min(kWindowMax, kWindowPerWorker * workers)), outstanding_max_(kOutstandingMax) {
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
        workers_.emplace_back([this] { run(); });
}

ScanReadAhead::~ScanReadAhead() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

void ScanReadAhead::run() {
    std::unique_lock lock(m_);
    std::vector<ReadAheadItem*> batch;
    for (;;) {
        if (stopping_) return;
        Folder* from = nullptr;
        batch.clear();
        // The deepest folder first: the walk needs its items before those of the folders
        // around it. A few items at a time, since handing one item to a thread costs about
        // what reading it does.
        for (auto f = folders_.rbegin(); f != folders_.rend() && batch.empty(); ++f) {
            Folder& folder = **f;
            while (folder.picked_ < folder.released_ && batch.size() < kBatch) {
                ReadAheadItem* next = folder.items_[folder.order_[folder.picked_++]].get();
                if (next->state != ReadAheadItem::Queued) continue;
                next->state = ReadAheadItem::Running;
                batch.push_back(next);
            }
            if (!batch.empty()) from = &folder;
        }
        if (batch.empty()) {
            work_.wait(lock);
            continue;
        }
        from->running_ += batch.size();
        for (ReadAheadItem* item : batch) {
            lock.unlock();
            read(*from, *item);
            lock.lock();
            --from->running_;
            const std::size_t bytes = item->listing.names.size() + item->bytes.size();
            if (item->abandoned || result_bytes_ + bytes > kResultBytesMax) {
                // The walk read it itself meanwhile, or there is no room for it.
                item->state = ReadAheadItem::Dropped;
                drop_results(*item);
                --outstanding_;
            } else {
                item->state = ReadAheadItem::Done;
                item->held = bytes;
                result_bytes_ += bytes;
            }
            if (from->waiting_) done_.notify_all();
        }
    }
}

void ScanReadAhead::read(Folder& folder, ReadAheadItem& item) {
    try {
        if (item.what == ReadAheadItem::What::Folder) {
            ShellFolder child;
            if (folder.folder_->open_folder(item.name, child) != ShellFolder::Open::Walkable)
                return;
            child.enumerate(item.listing);
            item.usable =
                item.listing.names.size() <= kResultMax && child.identify(item.dev, item.ino);
        } else {
            const int fd = folder.folder_->open_file(item.name);
            if (fd < 0) return;
            struct Close {
                int fd;
                ~Close() { ::close(fd); }
            } close_file{fd};
            CatalogWriter lines;
            lines.write_ahead_for(out_, kResultMax);
            RecordedProgress progress(item);
            ScanProgressScope scope(&progress);
            DispatchArchive(lines, item.text, fd, item.lister);
            item.usable = lines.ok();
            item.lines = lines.lines_written();
            item.bytes = lines.take_bytes();
        }
    } catch (...) {
        item.usable = false; // the walk reads it itself, and meets the same trouble there
    }
    if (!item.usable) drop_results(item);
}

ScanReadAhead::Folder::Folder(ScanReadAhead* ahead, const ShellFolder& folder, std::size_t items)
    : ahead_(ahead), source_(&folder) {
    if (ahead_) items_.resize(items);
}

bool ScanReadAhead::Folder::start() {
    // The folder's own descriptor for the workers, taken when there is something to read.
    if (started_ || !ahead_) return ahead_ != nullptr;
    started_ = true;
    {
        std::lock_guard lock(ahead_->m_);
        if (ahead_->duplicates_ >= ahead_->duplicates_max_) {
            ahead_ = nullptr;
            return false;
        }
        ++ahead_->duplicates_;
    }
    folder_ = source_->duplicate();
    std::lock_guard lock(ahead_->m_);
    if (!folder_) {
        --ahead_->duplicates_;
        ahead_ = nullptr;
        return false;
    }
    ahead_->folders_.push_back(this);
    return true;
}

ScanReadAhead::Folder::~Folder() {
    if (!ahead_ || !started_) return;
    std::unique_lock lock(ahead_->m_);
    for (std::size_t i = 0; i < released_; ++i) {
        ReadAheadItem& item = *items_[order_[i]];
        if (item.state == ReadAheadItem::Queued) {
            item.state = ReadAheadItem::Dropped;
            --ahead_->outstanding_;
        }
    }
    // The workers still at an item of this folder use its descriptor: wait for them, with the
    // message-pump step now and then, since one may be listing a large archive.
    waiting_ = true;
    while (!ahead_->done_.wait_for(lock, kPumpWait, [this] { return running_ == 0; })) {
        lock.unlock();
        try {
            progress_pump();
        } catch (...) {
            // Nothing may escape a destructor; the walk goes on.
        }
        lock.lock();
    }
    waiting_ = false;
    for (std::size_t i = 0; i < released_; ++i) {
        ReadAheadItem& item = *items_[order_[i]];
        if (item.state == ReadAheadItem::Done) {
            item.state = ReadAheadItem::Dropped;
            --ahead_->outstanding_;
            ahead_->result_bytes_ -= item.held;
        }
    }
    auto& folders = ahead_->folders_;
    folders.erase(std::find(folders.begin(), folders.end(), this));
    --ahead_->duplicates_;
}

void ScanReadAhead::Folder::add_folder(std::size_t index, std::string_view name) {
    if (!ahead_) return;
    auto item = std::make_unique<ReadAheadItem>();
    item->what = ReadAheadItem::What::Folder;
    item->name = name;
    add(index, std::move(item));
}

void ScanReadAhead::Folder::add_archive(std::size_t index, std::string_view name,
                                        std::string_view text, ArchiveLister lister) {
    if (!ahead_) return;
    auto item = std::make_unique<ReadAheadItem>();
    item->what = ReadAheadItem::What::Archive;
    item->name = name;
    item->text = text;
    item->lister = lister;
    add(index, std::move(item));
}

void ScanReadAhead::Folder::add(std::size_t index, std::unique_ptr<ReadAheadItem> item) {
    if (!start()) return;
    // Only the walk's thread changes items_ and order_, and the workers look only at the items
    // below released_, which this does not move: no lock needed.
    items_[index] = std::move(item);
    order_.push_back(index);
}

void ScanReadAhead::Folder::release_more(std::size_t index) {
    while (released_ < order_.size() && order_[released_] < index + ahead_->window_ &&
           ahead_->outstanding_ < ahead_->outstanding_max_) {
        ReadAheadItem& item = *items_[order_[released_++]];
        if (item.state != ReadAheadItem::Waiting) continue;
        item.state = ReadAheadItem::Queued;
        ++ahead_->outstanding_;
        // One worker per item: waking them all for each would cost more than the reading.
        ahead_->work_.notify_one();
    }
}

ReadAheadItem* ScanReadAhead::Folder::take(std::size_t index) {
    if (!ahead_ || !started_) return nullptr;
    // Most items have nothing read ahead; the lock is taken for them only now and then, to
    // hand out more (released_ and order_ change on this thread only).
    if (!items_[index] &&
        (released_ == order_.size() || order_[released_] >= index + ahead_->window_ / 2))
        return nullptr;
    std::unique_lock lock(ahead_->m_);
    release_more(index);
    ReadAheadItem* item = items_[index].get();
    if (!item) return nullptr;
    switch (item->state) {
    case ReadAheadItem::Waiting: // not handed out yet: the walk is quicker by itself
        item->state = ReadAheadItem::Dropped;
        return nullptr;
    case ReadAheadItem::Queued:
        if (!ahead_->wait_for_all_) {
            // No worker has begun it: the walk is as quick by itself.
            item->state = ReadAheadItem::Dropped;
            --ahead_->outstanding_;
            return nullptr;
        }
        [[fallthrough]];
    case ReadAheadItem::Running:
        if (!ahead_->wait_for_all_) {
            // A worker may be long at it (a large archive): the walk, which must keep the
            // windows answering, reads it itself and the worker's result is dropped.
            item->abandoned = true;
            return nullptr;
        }
        waiting_ = true;
        ahead_->done_.wait(lock, [item] {
            return item->state != ReadAheadItem::Running && item->state != ReadAheadItem::Queued;
        });
        waiting_ = false;
        return item->state == ReadAheadItem::Done ? item : nullptr;
    case ReadAheadItem::Done:
        return item;
    case ReadAheadItem::Dropped:
        return nullptr;
    }
    return nullptr;
}

void ScanReadAhead::Folder::release(ReadAheadItem* item) {
    if (!item || !ahead_ || !started_) return;
    std::lock_guard lock(ahead_->m_);
    if (item->state != ReadAheadItem::Done) return;
    item->state = ReadAheadItem::Dropped;
    --ahead_->outstanding_;
    ahead_->result_bytes_ -= item->held;
    drop_results(*item);
}

} // namespace qv
