// Quillvane: the rows of the search results list, their order, and their export lines.
#include "search/results.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/collation.h"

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
    if (blocks_.empty() || kBlockBytes - block_used_ < need) {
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

std::vector<std::uint32_t> ResultRows::sort_by_caption() {
    const std::size_t n = rows_.size();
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

    // The first 16 key bytes as two numbers decide most comparisons without touching the keys
    // (zero padding agrees with byte order, where a shorter key sorts first); a key that fits
    // in them whole needs no second look at all.
    struct Item {
        std::uint64_t high, low;
        std::uint32_t row;
        std::uint32_t key_len : 31;
        std::uint32_t exact : 1; // the key is the caption itself
    };
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t len = key_at[i + 1] - key_at[i];
        unsigned char first[16] = {};
        std::memcpy(first, keys.data() + key_at[i], std::min<std::size_t>(len, 16));
        items[i] = {big_endian(first), big_endian(first + 8), static_cast<std::uint32_t>(i),
                    static_cast<std::uint32_t>(std::min<std::size_t>(len, 0x7FFFFFFF)),
                    exact[i] ? 1u : 0u};
    }
    std::vector<bool>().swap(exact);
    // Most pairs differ in their first 16 key bytes; the rest take the long way, kept out of
    // line so that the sort's inner loop stays small.
    auto tie = [&](const Item& a, const Item& b) __attribute__((noinline)) {
        if (a.key_len > 16 || b.key_len > 16) {
            const std::string_view ka(keys.data() + key_at[a.row], a.key_len);
            const std::string_view kb(keys.data() + key_at[b.row], b.key_len);
            if (int c = ka.compare(kb)) return c < 0;
        } else if (a.key_len != b.key_len) {
            return a.key_len < b.key_len;
        }
        // Equal keys: equal captions when both keys are the captions themselves.
        if (!(a.exact && b.exact))
            if (int c = name(a.row).compare(name(b.row))) return c < 0;
        return a.row < b.row; // equal captions keep their order
    };
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        return tie(a, b);
    });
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
