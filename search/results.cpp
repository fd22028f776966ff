// Quillvane: the rows of the search results list, their order, and their export lines.
#include "search/results.h"

#include <algorithm>
#include <barrier>
#include <cstring>
#include <functional>
#include <limits>
#include <system_error>
#include <thread>

#include "platform/collation.h"
#include "platform/threads.h"

namespace qv {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20; // one text block
constexpr std::size_t kColumnMax = std::numeric_limits<std::uint16_t>::max();

std::uint64_t big_endian(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

ResultRows::ResultRows() = default;
ResultRows::~ResultRows() = default;

void ResultRows::clear() {
    std::vector<Row>().swap(rows_);
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    std::vector<std::string>().swap(disks_);
    std::vector<std::string>().swap(catalog_files_);
    block_used_ = 0;
    text_bytes_ = 0;
}

void ResultRows::begin_disk(std::string_view disk, std::string_view catalog_file) {
    disks_.emplace_back(disk);
    catalog_files_.emplace_back(catalog_file.empty() ? std::string(disk) + ".qvl"
                                                     : std::string(catalog_file));
    text_bytes_ += disk.size();
}

const char* ResultRows::text_at(std::uint64_t offset) const {
    return blocks_[offset / kBlockBytes].get() + offset % kBlockBytes;
}

void ResultRows::add(std::string_view name, std::string_view path) {
    if (disks_.empty()) begin_disk({});
    name = name.substr(0, kColumnMax);
    path = path.substr(0, kColumnMax);
    const std::size_t need = path.size() + name.size();
    // A full block takes a new one even for a row without text: its offset must lie inside a
    // block, where text_at can find it.
    if (blocks_.empty() || kBlockBytes - block_used_ < need || block_used_ == kBlockBytes) {
        blocks_.emplace_back(new char[kBlockBytes]);
        block_used_ = 0;
    }
    char* at = blocks_.back().get() + block_used_;
    // An empty column may be a view without storage: nothing to copy then.
    if (!path.empty()) std::memcpy(at, path.data(), path.size());
    if (!name.empty()) std::memcpy(at + path.size(), name.data(), name.size());
    rows_.push_back(
        {(blocks_.size() - 1) * kBlockBytes + block_used_, static_cast<std::uint16_t>(path.size()),
         static_cast<std::uint16_t>(name.size()), static_cast<std::uint32_t>(disks_.size() - 1)});
    block_used_ += need;
    text_bytes_ += need;
}

std::string_view ResultRows::name(std::size_t row) const {
    const Row& r = rows_[row];
    return {text_at(r.text) + r.path_len, r.name_len};
}

std::string_view ResultRows::path(std::size_t row) const {
    const Row& r = rows_[row];
    return {text_at(r.text), r.path_len};
}

std::string_view ResultRows::disk(std::size_t row) const {
    return disks_[rows_[row].disk];
}

const std::string& ResultRows::catalog_file(std::size_t row) const {
    return catalog_files_[rows_[row].disk];
}

namespace {

// A row in the caption sort. The first 16 key bytes as two numbers decide most comparisons
// without touching the keys (zero padding agrees with byte order, where a shorter key sorts
// first); a key that fits in them whole needs no second look at all.
struct SortItem {
    std::uint64_t high, low;
    std::uint32_t row;
    std::uint32_t key_len : 31;
    std::uint32_t exact : 1; // the key is the caption itself
};

SortItem sort_item(std::size_t row, const char* key, std::size_t key_len, bool exact) {
    unsigned char first[16] = {};
    std::memcpy(first, key, std::min<std::size_t>(key_len, 16));
    return {big_endian(first), big_endian(first + 8), static_cast<std::uint32_t>(row),
            static_cast<std::uint32_t>(std::min<std::size_t>(key_len, 0x7FFFFFFF)),
            exact ? 1u : 0u};
}

// The caption order of the items: key bytes, then the caption's bytes, then the row. A strict
// total order, so that every sort of the same rows, on however many threads, gives the one
// same sequence. KeyOf gives the address of a row's key.
template <class KeyOf> class CaptionLess {
  public:
    CaptionLess(const ResultRows& rows, KeyOf key_of) : rows_(rows), key_of_(key_of) {}

    bool operator()(const SortItem& a, const SortItem& b) const {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        return tie(a, b);
    }

  private:
    // Most pairs differ in their first 16 key bytes; the rest take the long way, kept out of
    // line so that the sort's inner loop stays small.
    __attribute__((noinline)) bool tie(const SortItem& a, const SortItem& b) const {
        if (a.key_len > 16 || b.key_len > 16) {
            const std::string_view ka(key_of_(a.row), a.key_len);
            const std::string_view kb(key_of_(b.row), b.key_len);
            if (int c = ka.compare(kb)) return c < 0;
        } else if (a.key_len != b.key_len) {
            return a.key_len < b.key_len;
        }
        // Equal keys: equal captions when both keys are the captions themselves.
        if (!(a.exact && b.exact))
            if (int c = rows_.name(a.row).compare(rows_.name(b.row))) return c < 0;
        return a.row < b.row; // equal captions keep their order
    }

    const ResultRows& rows_;
    KeyOf key_of_;
};

} // namespace

std::vector<std::uint32_t> ResultRows::sort_by_caption() {
    const std::size_t n = rows_.size();
    const std::size_t per_thread = is_byte_order_locale(collation_locale_name())
                                       ? kRowsPerSortThread
                                       : kRowsPerCollatedSortThread;
    if (n >= 2 * per_thread) {
        const std::size_t threads = std::min<std::size_t>(worker_count(), n / per_thread);
        if (threads > 1) return sort_by_caption_on(threads);
    }
    std::vector<std::uint32_t> order(n);
    if (n == 0) return order;

    // One key per row, all in one buffer (untouched reserve costs no memory).
    std::string keys;
    std::vector<std::uint64_t> key_at(n + 1);
    std::vector<bool> exact(n);
    {
        const Collator collator(collation_locale_name(), Collator::Case::Sensitive);
        std::size_t name_bytes = 0;
        for (const Row& r : rows_)
            name_bytes += r.name_len;
        keys.reserve(4 * name_bytes + 16 * n);
        for (std::size_t i = 0; i < n; ++i) {
            key_at[i] = keys.size();
            exact[i] = collator.append_key(name(i), keys);
        }
        key_at[n] = keys.size();
    }

    std::vector<SortItem> items(n);
    for (std::size_t i = 0; i < n; ++i)
        items[i] = sort_item(i, keys.data() + key_at[i], key_at[i + 1] - key_at[i], exact[i]);
    std::vector<bool>().swap(exact);
    const char* const key_base = keys.data();
    const std::uint64_t* const key_offsets = key_at.data();
    std::sort(items.begin(), items.end(),
              CaptionLess(*this, [=](std::uint32_t row) { return key_base + key_offsets[row]; }));
    std::string().swap(keys);
    std::vector<std::uint64_t>().swap(key_at);

    std::vector<Row> sorted(n);
    for (std::size_t i = 0; i < n; ++i) {
        order[i] = items[i].row;
        sorted[i] = rows_[items[i].row];
    }
    rows_.swap(sorted);
    return order;
}

// The same order on several threads. Each thread builds the keys of one stretch of rows and
// sorts it; then each merges one range of captions out of all the sorted stretches into the
// order. The order is total, so the result is the one-thread result exactly.
std::vector<std::uint32_t> ResultRows::sort_by_caption_on(std::size_t threads) {
    const std::size_t n = rows_.size();
    const std::size_t parts = threads;
    std::vector<std::size_t> bounds(parts + 1); // stretch s holds the rows bounds[s] ..
    for (std::size_t s = 0; s <= parts; ++s)
        bounds[s] = n * s / parts;

    // The const collator serves all threads at once. Each stretch's keys go to a buffer of its
    // own; key_of[row] is first the key's offset there, then its address. Where the key would
    // be the caption itself, it is the caption where it stands.
    const Collator collator(collation_locale_name(), Collator::Case::Sensitive);
    const bool key_is_caption = collator.byte_order();
    std::vector<std::string> keys(parts);
    // Left uninitialized: each thread touches (and so faults in) the part it fills.
    std::unique_ptr<std::uintptr_t[]> key_of(new std::uintptr_t[n]);
    std::unique_ptr<SortItem[]> items(new SortItem[n]);
    const CaptionLess less(*this, [key_of = key_of.get()](std::uint32_t row) {
        return reinterpret_cast<const char*>(key_of[row]);
    });
    std::vector<std::uint32_t> order(n);
    std::vector<Row> sorted; // made once the keys are gone

    const auto sort_stretch = [&](std::size_t s) {
        if (key_is_caption) {
            for (std::size_t i = bounds[s]; i < bounds[s + 1]; ++i) {
                const std::string_view caption = name(i);
                items[i] = sort_item(i, caption.data(), caption.size(), true);
                key_of[i] = reinterpret_cast<std::uintptr_t>(caption.data());
            }
            std::sort(items.get() + bounds[s], items.get() + bounds[s + 1], less);
            return;
        }
        std::string& own = keys[s];
        std::size_t name_bytes = 0;
        for (std::size_t i = bounds[s]; i < bounds[s + 1]; ++i)
            name_bytes += rows_[i].name_len;
        own.reserve(4 * name_bytes + 16 * (bounds[s + 1] - bounds[s]));
        for (std::size_t i = bounds[s]; i < bounds[s + 1]; ++i) {
            key_of[i] = own.size();
            items[i] = {0, 0, 0, 0, collator.append_key(name(i), own) ? 1u : 0u};
        }
        const auto base = reinterpret_cast<std::uintptr_t>(own.data()); // final now
        for (std::size_t i = bounds[s]; i < bounds[s + 1]; ++i) {
            const std::size_t end = i + 1 < bounds[s + 1] ? key_of[i + 1] : own.size();
            items[i] = sort_item(i, own.data() + key_of[i], end - key_of[i], items[i].exact);
            key_of[i] += base;
        }
        std::sort(items.get() + bounds[s], items.get() + bounds[s + 1], less);
    };

    // Range r holds the captions from splitter r - 1 (included) to splitter r; the splitters
    // come from evenly spaced samples of the sorted stretches, so that the ranges are about
    // equally large. Where a splitter falls decides only the balance, never the result. Every
    // thread draws the same samples and finds its own range's ends.
    const auto merge_range = [&](std::size_t r) {
        constexpr std::size_t kSamplesPerRange = 4;
        const std::size_t per_stretch = parts * kSamplesPerRange;
        std::vector<SortItem> samples;
        samples.reserve(parts * per_stretch);
        for (std::size_t s = 0; s < parts; ++s)
            for (std::size_t j = 0; j < per_stretch; ++j)
                samples.push_back(items[bounds[s] + (bounds[s + 1] - bounds[s]) * j / per_stretch]);
        std::sort(samples.begin(), samples.end(), less);
        // Where the range begins in stretch s: before the first item not less than the
        // splitter (stretch s's own start or end for the first and last range).
        const auto cut = [&](std::size_t range, std::size_t s) {
            if (range == 0) return bounds[s];
            if (range == parts) return bounds[s + 1];
            const SortItem& splitter = samples[samples.size() * range / parts];
            return std::size_t(std::lower_bound(items.get() + bounds[s],
                                                items.get() + bounds[s + 1], splitter, less) -
                               items.get());
        };
        struct Run {
            const SortItem* at;
            const SortItem* end;
        };
        std::vector<Run> heap;
        std::size_t out = 0; // the captions before the range, in all stretches
        for (std::size_t s = 0; s < parts; ++s) {
            const std::size_t begin = cut(r, s), end = cut(r + 1, s);
            out += begin - bounds[s];
            if (begin < end) heap.push_back({items.get() + begin, items.get() + end});
        }
        // The runs by their first item, the least on top.
        const auto later = [&less](const Run& a, const Run& b) { return less(*b.at, *a.at); };
        std::make_heap(heap.begin(), heap.end(), later);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            Run& run = heap.back();
            order[out++] = run.at->row;
            if (++run.at == run.end)
                heap.pop_back();
            else
                std::push_heap(heap.begin(), heap.end(), later);
        }
    };

    const auto gather_stretch = [&](std::size_t s) {
        for (std::size_t i = bounds[s]; i < bounds[s + 1]; ++i)
            sorted[i] = rows_[order[i]];
    };

    // One thread per part: the calling thread takes part 0, and any part the system gives
    // no thread for. Between the steps all wait for all: the merges read every sorted
    // stretch, and the rows move only once the calling thread has given back the keys.
    std::barrier step(static_cast<std::ptrdiff_t>(parts));
    std::vector<std::thread> workers;
    std::vector<std::size_t> here{0};
    workers.reserve(parts - 1);
    for (std::size_t part = 1; part < parts; ++part) {
        try {
            workers.emplace_back([&, part] {
                sort_stretch(part);
                step.arrive_and_wait();
                merge_range(part);
                step.arrive_and_wait();
                step.arrive_and_wait();
                gather_stretch(part);
            });
        } catch (const std::system_error&) {
            here.push_back(part);
            // Counted as arrived at every step; each still waits for this thread, which does
            // that part's work before it arrives itself.
            step.arrive_and_drop();
        }
    }
    for (std::size_t part : here)
        sort_stretch(part);
    step.arrive_and_wait();
    for (std::size_t part : here)
        merge_range(part);
    step.arrive_and_wait();
    items.reset();
    key_of.reset();
    std::vector<std::string>().swap(keys);
    sorted.resize(n);
    step.arrive_and_wait();
    for (std::size_t part : here)
        gather_stretch(part);
    for (std::thread& t : workers)
        t.join();

    rows_.swap(sorted);
    return order;
}

std::string export_line(const ResultRows& rows, std::size_t row, bool full_path, bool add_disk,
                        ExportTarget target) {
    std::string line;
    if (full_path) {
        line += rows.path(row);
        line += '\\';
    }
    line += rows.name(row);
    if (add_disk) {
        const bool printer = target == ExportTarget::Printer;
        line += printer ? "  [" : "  {";
        line += rows.disk(row);
        line += printer ? ']' : '}';
    }
    return line;
}

std::vector<std::string> export_lines(const ResultRows& rows, bool full_path, bool add_disk,
                                      ExportTarget target) {
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        lines.push_back(export_line(rows, i, full_path, add_disk, target));
    return lines;
}

std::string search_count_caption(std::size_t n) {
    if (n == 0) return "Search results: No matches found";
    if (n == 1) return "Search results: One match found";
    return "Search results: " + std::to_string(n) + " matches found";
}

} // namespace qv
