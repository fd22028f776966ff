// Quillvane: the scan's read-ahead: folders enumerated and archives listed by worker threads
// before the walk reaches them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "archive/listers.h"
#include "catalog/catalog_stream.h"
#include "scan/shell_namespace.h"

namespace qv {

// What a worker read ahead for one item of a folder. Only the walk's thread looks at it, and
// only once take() has handed it over.
struct ReadAheadItem {
    enum class What : std::uint8_t { Folder, Archive } what;
    std::string name; // the item's name in its folder
    std::string text; // an archive's path text, as its line has it (without the backslash)
    ArchiveLister lister = nullptr; // an archive's lister

    bool usable = false; // false: the walk reads the item itself
    // A folder: its entries, and which folder they are of (the walk opens it itself and uses
    // them only for the same folder).
    ShellFolder::Listing listing;
    unsigned long long dev = 0, ino = 0;
    // An archive: the catalog lines its listing wrote, and how many; and what it showed and
    // pumped on the progress sink, to be shown and pumped when the walk takes the lines.
    std::string bytes;
    std::uint64_t lines = 0;
    struct Shown {
        std::uint64_t pumps_before;
        std::string path;
    };
    std::vector<Shown> shown;
    std::uint64_t pumps_after = 0;

    enum State : std::uint8_t { Waiting, Queued, Running, Done, Dropped } state = Waiting;
    std::size_t held = 0;   // bytes of results counted against the read-ahead's bound
    bool abandoned = false; // the walk read it itself while a worker was at it
};

// The workers of one walk. The walk keeps writing the catalog in its order on its own thread;
// the workers only read (folders, archive headers) into memory, bounded in the number of items
// read ahead (and so in memory: each result is capped) and in descriptors (one duplicate per
// folder being read ahead plus one per worker at a time).
class ScanReadAhead {
  public:
    // workers threads; out is the catalog the walk writes, whose line ends the archive
    // listings read ahead take. With wait_for_all the walk waits for every item handed to the
    // workers (the tests' way to see their results used); else it reads an item itself when
    // no worker has finished it yet.
    ScanReadAhead(unsigned workers, const CatalogWriter& out, bool wait_for_all = false);
    ~ScanReadAhead();
    ScanReadAhead(const ScanReadAhead&) = delete;
    ScanReadAhead& operator=(const ScanReadAhead&) = delete;

    // The read-ahead of the items of one folder, which the walk asks for in their order. Made
    // when the walk starts a folder and destroyed when it leaves it; folders nest as the walk
    // does, and the workers serve the deepest first, since the walk needs its items next.
    class Folder {
      public:
        // ahead may be null: nothing is read ahead.
        Folder(ScanReadAhead* ahead, const ShellFolder& folder, std::size_t items);
        ~Folder(); // drops what was not asked for and waits for what a worker is reading
        Folder(const Folder&) = delete;
        Folder& operator=(const Folder&) = delete;

        // Item number index is a sub-folder, or an archive of that path text, listed by lister.
        void add_folder(std::size_t index, std::string_view name);
        void add_archive(std::size_t index, std::string_view name, std::string_view text,
                         ArchiveLister lister);
        // The item number index as a worker read it, or null: the walk reads it itself (also
        // when a worker is at it just then, unless every item is to be waited for). The walk asks
        // for the items in increasing order and gives each back with release() once it is done with
        // it.
        ReadAheadItem* take(std::size_t index);
        void release(ReadAheadItem* item);

      private:
        friend class ScanReadAhead;
        void release_more(std::size_t index); // under the lock
        void add(std::size_t index, std::unique_ptr<ReadAheadItem> item);
        bool start();

        ScanReadAhead* ahead_;
        const ShellFolder* source_;
        bool started_ = false;
        std::optional<ShellFolder> folder_; // a descriptor of its own, for the workers
        std::vector<std::unique_ptr<ReadAheadItem>> items_; // by index; null: nothing to read
        std::vector<std::size_t> order_;                    // the indexes that have an item
        std::size_t released_ = 0; // order_[0, released_) were handed to the workers
        std::size_t picked_ = 0;   // order_[0, picked_) were taken by a worker or dropped
        std::size_t running_ = 0;
        bool waiting_ = false; // the walk waits for a worker reading one of these items
    };

  private:
    void run();
    void read(Folder& folder, ReadAheadItem& item);

    const CatalogWriter& out_;
    bool wait_for_all_;
    std::size_t duplicates_max_; // folders read ahead at once, each on a descriptor of its own
    std::size_t duplicates_ = 0;
    std::size_t window_; // items of a folder handed out ahead of the walk
    std::size_t outstanding_max_;
    std::size_t outstanding_ = 0;  // items handed out and not yet released by the walk
    std::size_t result_bytes_ = 0; // bytes of the results waiting for the walk
    std::mutex m_;
    std::condition_variable work_, done_;
    std::vector<Folder*> folders_; // the walk's folders, outermost first
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace qv
