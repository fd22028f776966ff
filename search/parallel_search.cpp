// Quillvane: the search of every catalog on worker threads, its hits handed on in file order.
#include "search/parallel_search.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "catalog/line_ranges.h"
#include "platform/threads.h"

namespace qv {

namespace {

constexpr std::uint64_t kStretchBytes = 1 << 20; // a large catalog is matched in these parts
constexpr std::uint64_t kToTheEnd = ~std::uint64_t{0};
// A worker reads its stretch in blocks this small: with every core copying from the page cache
// at once, memory is what limits the search, and a block that stays in the core's own cache
// between the copy and the match is not fetched from memory a second time. (On one thread the
// larger block of the whole-file search is quicker: fewer calls.)
constexpr std::size_t kWorkerReadBlock = 64 * 1024;
// How far the workers may run ahead of the hits handed on: stretches matched and not yet
// handed on, and catalog files open, both per worker. The hits are handed on in file order, so
// one worker that the system holds up (a busy machine) stops every other one once the others
// have filled this window: a deep window lets them go on past it. What waits is only hit text,
// which the results hold in the end anyway.
constexpr std::size_t kStretchesPerWorker = 16;
constexpr std::size_t kCatalogsPerWorker = 4;
// While the calling thread waits for a stretch it runs the pump step this often (the windows'
// pump step looks at the clock only every 64th call).
constexpr auto kPumpWait = std::chrono::milliseconds(1);

// The hits of one stretch: for every hit its path and name, one after the other in text.
struct Stretch {
    FileRange range;
    bool done = false;
    std::string text;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hits; // path and name lengths
    std::exception_ptr error;
};

class StretchSink : public SearchSink {
  public:
    explicit StretchSink(Stretch& s) : s_(s) {}
    void add_row(std::string_view name, std::string_view path) override {
        s_.text.append(path);
        s_.text.append(name);
        s_.hits.emplace_back(static_cast<std::uint32_t>(path.size()),
                             static_cast<std::uint32_t>(name.size()));
    }
    void pump() override {}

  private:
    Stretch& s_;
};

struct Catalog {
    // NoDescriptor: the worker found no descriptor free; the calling thread reads the file.
    enum Phase { Waiting, Opening, Open, Failed, NoDescriptor } phase = Waiting;
    int fd = -1;
    std::size_t needle = 0;
    std::vector<Stretch> stretches; // filled once when opened, never resized after
    std::size_t next = 0;           // the first stretch no worker has taken
    std::size_t done = 0;
    std::size_t handed = 0; // stretches whose hits the calling thread took
    std::exception_ptr error;
};

// SearchBusy for the length of one catalog file, cleared however the search ends.
struct BusyScope {
    BusyScope() { SearchBusy = true; }
    ~BusyScope() { SearchBusy = false; }
};

} // namespace

struct ParallelSearch::State {
    const std::vector<std::string>* names = nullptr;
    std::string query;
    SearchWordList words;
    std::size_t stretches_ahead = 0, catalogs_ahead = 0;
    std::uint64_t stretch_bytes = kStretchBytes;

    std::mutex m;
    std::condition_variable work; // workers wait here for something to do
    std::condition_variable done; // the calling thread waits here for a stretch
    std::vector<Catalog> catalogs;
    std::size_t current = 0;   // the catalog being handed on, or the next one
    std::size_t in_flight = 0; // stretches taken and not yet handed on
    bool stopping = false;
    bool broken = false; // a hand-on ended half way: the next search starts afresh
    std::vector<std::thread> workers;

    ~State() {
        for (Catalog& c : catalogs)
            if (c.fd >= 0) ::close(c.fd);
    }

    void run() {
        std::unique_lock lock(m);
        for (;;) {
            if (stopping) return;
            Catalog* open = nullptr;
            Catalog* owner = nullptr;
            Stretch* stretch = nullptr;
            std::size_t index = 0;
            const std::size_t last = std::min(catalogs.size(), current + catalogs_ahead);
            for (std::size_t c = current; c < last && !open && !stretch; ++c) {
                Catalog& k = catalogs[c];
                if (k.phase == Catalog::Waiting) {
                    k.phase = Catalog::Opening;
                    open = &k;
                    index = c;
                } else if (k.phase == Catalog::Open && k.next < k.stretches.size() &&
                           (in_flight < stretches_ahead ||
                            // The file being handed on may always go on: later files must not
                            // hold up the one that is waited for.
                            (c == current && k.next - k.handed < stretches_ahead))) {
                    owner = &k;
                    stretch = &k.stretches[k.next++];
                    ++in_flight;
                }
            }
            if (!open && !stretch) {
                work.wait(lock);
                continue;
            }
            lock.unlock();
            if (open)
                open_catalog(*open, (*names)[index], lock);
            else
                match(*owner, *stretch, lock);
        }
    }

    void open_catalog(Catalog& k, const std::string& name, std::unique_lock<std::mutex>& lock) {
        int fd = -1;
        std::vector<FileRange> ranges;
        std::size_t needle = 0;
        std::exception_ptr error;
        bool no_descriptor = false;
        try {
            fd = open_catalog_file(name);
            no_descriptor = fd < 0 && (errno == EMFILE || errno == ENFILE);
            struct stat st;
            if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
                ranges =
                    split_at_line_starts(fd, static_cast<std::uint64_t>(st.st_size), stretch_bytes);
                // The last stretch reads on to the end, as one read of the file does.
                if (!ranges.empty()) ranges.back().end = kToTheEnd;
                needle = choose_needle_of_file(fd, words);
            }
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        k.error = error;
        k.fd = fd;
        k.needle = needle;
        k.phase = no_descriptor       ? Catalog::NoDescriptor
                  : fd >= 0 && !error ? Catalog::Open
                                      : Catalog::Failed;
        k.stretches.resize(ranges.size());
        for (std::size_t i = 0; i < ranges.size(); ++i)
            k.stretches[i].range = ranges[i];
        if (k.stretches.empty() && k.fd >= 0) {
            ::close(k.fd);
            k.fd = -1;
        }
        work.notify_all();
        done.notify_all();
    }

    void match(Catalog& k, Stretch& s, std::unique_lock<std::mutex>& lock) {
        try {
            StretchSink sink(s);
            search_file_range(sink, k.fd, words, k.needle, s.range.begin, s.range.end, false,
                              kWorkerReadBlock);
        } catch (...) {
            s.error = std::current_exception();
        }
        lock.lock();
        s.done = true;
        if (++k.done == k.stretches.size()) {
            ::close(k.fd);
            k.fd = -1;
        }
        done.notify_all();
    }
};

ParallelSearch::ParallelSearch(std::vector<std::string> catalogs, unsigned threads,
                               MatchEngine engine, std::uint64_t stretch_bytes)
    : catalogs_(std::move(catalogs)), threads_(threads ? threads : worker_count()), engine_(engine),
      stretch_bytes_(stretch_bytes ? stretch_bytes : kStretchBytes) {}

ParallelSearch::~ParallelSearch() {
    stop();
}

void ParallelSearch::stop() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->m);
        state_->stopping = true;
    }
    state_->work.notify_all();
    for (std::thread& t : state_->workers)
        t.join();
    state_.reset();
}

void ParallelSearch::restart(std::size_t from, std::string_view query) {
    stop();
    state_ = std::make_unique<State>();
    State& st = *state_;
    st.names = &catalogs_;
    st.query = query;
    st.words = split_query(query);
    st.stretch_bytes = stretch_bytes_;
    st.stretches_ahead = kStretchesPerWorker * threads_;
    st.catalogs_ahead = kCatalogsPerWorker * threads_;
    st.catalogs.resize(catalogs_.size());
    st.current = from;
    st.workers.reserve(threads_);
    for (unsigned i = 0; i < threads_; ++i)
        st.workers.emplace_back([&st] { st.run(); });
}

void ParallelSearch::search(SearchSink& sink, const std::string& file_name, std::string_view query,
                            bool hide_directories) {
    const std::size_t expected = state_ ? state_->current : 0;
    std::size_t index = expected;
    if (index >= catalogs_.size() || catalogs_[index] != file_name) {
        auto it = std::find(catalogs_.begin(), catalogs_.end(), file_name);
        index = it == catalogs_.end() ? catalogs_.size()
                                      : static_cast<std::size_t>(it - catalogs_.begin());
    }
    if (threads_ <= 1 || engine_ != MatchEngine::Fast || index == catalogs_.size() ||
        !fast_search_applies(split_query(query))) {
        SearchCatalogFile(sink, file_name, query, hide_directories, engine_);
        return;
    }
    if (!state_ || state_->broken || state_->query != query || index != expected)
        restart(index, query);
    State& st = *state_;

    BusyScope busy;
    sink.begin_catalog(disk_text(file_name), file_name);
    struct EndCatalog {
        SearchSink& sink;
        ~EndCatalog() { sink.end_catalog(); }
    } end_catalog{sink};

    std::unique_lock lock(st.m);
    st.broken = true; // until every hit of the file is handed on
    Catalog& k = st.catalogs[index];
    // Waits for ready(), running the pump step on this thread meanwhile, never under the lock.
    auto wait_pumping = [&](auto ready) {
        while (!st.done.wait_for(lock, kPumpWait, ready)) {
            lock.unlock();
            sink.pump();
            lock.lock();
        }
    };
    wait_pumping([&] {
        return k.phase == Catalog::Open || k.phase == Catalog::Failed ||
               k.phase == Catalog::NoDescriptor;
    });
    if (k.error) std::rethrow_exception(k.error);
    if (k.phase == Catalog::NoDescriptor) {
        // The workers hold descriptors this thread may get back once they are done: the file
        // is read here, as the search on one thread reads it.
        lock.unlock();
        auto search_here = [&](int fd, const SearchWordList& words) {
            if (fd < 0) return;
            struct Close {
                int fd;
                ~Close() { ::close(fd); }
            } close_file{fd};
            search_file_range(sink, fd, words, choose_needle_of_file(fd, words), 0, kToTheEnd,
                              hide_directories);
        };
        const int fd = open_catalog_file(file_name);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
            // Still none: the workers give theirs back, and start afresh with the next file.
            const SearchWordList words = st.words;
            lock.release();
            stop();
            search_here(open_catalog_file(file_name), words);
            return;
        }
        search_here(fd, st.words);
        lock.lock();
    }
    for (std::size_t j = 0; j < k.stretches.size(); ++j) {
        Stretch& s = k.stretches[j];
        wait_pumping([&] { return s.done; });
        std::string text = std::move(s.text);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> hits = std::move(s.hits);
        std::exception_ptr error = s.error;
        --st.in_flight;
        ++k.handed;
        st.work.notify_all();
        lock.unlock();
        if (error) std::rethrow_exception(error);
        std::size_t at = 0;
        for (const auto& [path_len, name_len] : hits) {
            const std::string_view path(text.data() + at, path_len);
            const std::string_view name(text.data() + at + path_len, name_len);
            at += path_len + name_len;
            if (hide_directories && !name.empty() && name.back() == '\\') continue;
            sink.add_row(name, path);
            sink.pump();
        }
        sink.pump();
        lock.lock();
    }
    st.current = index + 1;
    st.broken = false;
    st.work.notify_all();
}

} // namespace qv
