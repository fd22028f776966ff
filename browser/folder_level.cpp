// Quillvane: the browse path, the folder-level fill and the list order of the main window.
#include "browser/folder_level.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "catalog/catalog_file.h"
#include "catalog/catalog_stream.h"
#include "catalog/line_ranges.h"
#include "platform/collation.h"
#include "platform/text.h"
#include "platform/threads.h"

namespace qv {

void browse_path_append(DIRPATH*& first, std::string name) {
    DIRPATH** link = &first;
    while (*link)
        link = &(*link)->next;
    *link = new DIRPATH;
    (*link)->name = std::move(name);
}

void browse_path_remove_last(DIRPATH*& first) {
    if (!first) return;
    DIRPATH** link = &first;
    while ((*link)->next)
        link = &(*link)->next;
    delete *link;
    *link = nullptr;
}

void browse_path_clear(DIRPATH*& first) {
    while (first) {
        DIRPATH* next = first->next;
        delete first;
        first = next;
    }
}

std::size_t browse_path_length(const DIRPATH* first) {
    std::size_t length = 0;
    for (; first; first = first->next)
        ++length;
    return length;
}

std::string current_folder_path(std::string_view drive_root, const DIRPATH* first) {
    std::string folder(drive_root);
    if (first)
        for (const DIRPATH* node = first->next; node; node = node->next)
            folder += node->name;
    return folder;
}

namespace {

// The catalog is read in blocks of this size. Lines of up to kMaxPiece - 1 characters are the
// rule; the buffer holds thousands of them, and a block stays in the processor's caches.
constexpr std::size_t kDefaultBlock = 256 * 1024;
constexpr std::size_t kWindow = 64;                                 // bytes classified at once
constexpr std::size_t kMaxWhole = CatalogLineReader::kMaxPiece - 1; // longest line read whole

// The line ends and backslashes of 64 bytes: bit i tells whether p[i] is '\n' / '\\'.
struct WindowMasks {
    std::uint64_t newlines;
    std::uint64_t backslashes;
};

// Classifiers of 64 bytes.
struct PortableWindows {
    static constexpr bool kPopcount = false;
    static WindowMasks classify(const char* p) {
#if defined(__SSE2__)
        const auto* v = reinterpret_cast<const __m128i*>(p);
        const __m128i x[4] = {_mm_loadu_si128(v), _mm_loadu_si128(v + 1), _mm_loadu_si128(v + 2),
                              _mm_loadu_si128(v + 3)};
        auto mask = [&x](char c) {
            const __m128i needle = _mm_set1_epi8(c);
            std::uint64_t m = 0;
            for (int i = 0; i < 4; ++i)
                m |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x[i], needle))))
                     << (16 * i);
            return m;
        };
        return {mask('\n'), mask('\\')};
#else
        std::uint64_t n = 0, b = 0;
        for (std::size_t i = 0; i < kWindow; ++i) {
            n |= std::uint64_t(p[i] == '\n') << i;
            b |= std::uint64_t(p[i] == '\\') << i;
        }
        return {n, b};
#endif
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
#define QV_HAVE_AVX2_SCAN 1
struct Avx2Windows {
    static constexpr bool kPopcount = true;
    [[gnu::target("avx2")]] static WindowMasks classify(const char* p) {
        const auto* v = reinterpret_cast<const __m256i*>(p);
        const __m256i lo = _mm256_loadu_si256(v), hi = _mm256_loadu_si256(v + 1);
        const __m256i nl = _mm256_set1_epi8('\n'), bs = _mm256_set1_epi8('\\');
        // (No lambda here: it would not be compiled for the function's target.)
        return {std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, nl)))) |
                    std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, nl))))
                        << 32,
                std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, bs)))) |
                    std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, bs))))
                        << 32};
    }
};
#endif

// Number of set bits. Baseline x86-64 has no popcount instruction and the compiler's fallback
// is a library call, so without one this inline form (a handful of operations) is used.
template <bool kPopcount> inline std::size_t bit_count(std::uint64_t x) {
    if constexpr (kPopcount) {
        return static_cast<std::size_t>(__builtin_popcountll(x));
    } else {
        x = x - ((x >> 1) & 0x5555555555555555ULL);
        x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
        return static_cast<std::size_t>((x * 0x0101010101010101ULL) >> 56);
    }
}

// Decides for one piece of a catalog line whether it is an entry of the level shown.
class LevelMatcher {
  public:
    LevelMatcher(std::string_view folder_path, std::size_t level)
        : prefix_(folder_path), lowered_(folder_path), level_(level) {
        for (char& c : lowered_)
            c = ascii_lower(c);
    }

    std::size_t level() const { return level_; }

    // A piece whose level (counted backslashes) is already known.
    void take(std::string_view text, std::size_t level, std::vector<std::string>& entries) const {
        if (level != level_ || text.empty() || text.size() < lowered_.size() ||
            !begins_with_prefix(text.data()))
            return;
        // The last counted backslash: the last one before the piece's final character.
        const void* last = ::memrchr(text.data(), '\\', text.size() - 1);
        if (!last) return; // level 0: there is no name to take
        const auto at = static_cast<std::size_t>(static_cast<const char*>(last) - text.data());
        entries.emplace_back(text.substr(at + 1));
    }

    // A piece of a line that came apart in the line buffer, or a last line without line end.
    void take(std::string_view text, std::vector<std::string>& entries) const {
        take(text, static_cast<std::size_t>(line_level(text)), entries);
    }

  private:
    bool begins_with_prefix(const char* text) const {
        // Lines below a folder mostly spell it as the folder path does: compare bytes first.
        if (std::memcmp(text, prefix_.data(), prefix_.size()) == 0) return true;
        const char* p = lowered_.data();
        for (std::size_t i = 0, n = lowered_.size(); i < n; ++i)
            if (text[i] != p[i] && ascii_lower(text[i]) != p[i]) return false;
        return true;
    }

    std::string prefix_;  // the folder path
    std::string lowered_; // the same with a to z folded
    std::size_t level_;
};

// Bytes that the line buffer splits apart: handed to the catalog reader, whose pieces they
// then become exactly as if it had read the whole file. `bytes` begins where a piece begins.
void take_pieces(std::string_view bytes, const LevelMatcher& matcher,
                 std::vector<std::string>& entries) {
    CatalogLineReader pieces(bytes);
    CatalogPiece piece;
    while (pieces.next(piece))
        matcher.take(piece.text, entries);
}

// Reads the catalog at fd and hands every piece to the matcher. Most lines are short: for
// them one pass classifies 64 bytes at a time, finding line ends and counting backslashes with
// bit masks, so a line costs a few instructions unless its level is the one shown. Lines the
// line buffer would split go through the catalog reader itself.
template <class Windows>
void scan_pieces(int fd, const LevelMatcher& matcher, std::size_t block,
                 std::vector<std::string>& entries, FileRange range) {
    std::uint64_t offset = range.begin;
    // The buffer holds one block after the carried-over start of an unfinished line, plus a
    // zeroed tail so that the last window may run past the data.
    // A carried-over start is shorter than carry_max: longer ones lose full pieces first.
    const std::size_t carry_max = std::max(block, 2 * CatalogLineReader::kMaxPiece);
    const std::size_t capacity = carry_max + block;
    std::unique_ptr<char[]> storage(new char[capacity + kWindow]);
    char* const buf = storage.get();
    std::size_t size = 0;    // valid bytes
    std::size_t scanned = 0; // bytes already classified (of the unfinished line)
    std::size_t line_bs = 0; // backslashes seen so far in the unfinished line
    const std::size_t wanted = matcher.level();
    bool eof = false;

    while (!eof) {
        // Fill: the unfinished line stays at the front, a block's worth is appended.
        std::size_t want = size + block;
        while (size < want) {
            const std::size_t ask =
                static_cast<std::size_t>(std::min<std::uint64_t>(want - size, range.end - offset));
            ssize_t got = ask ? ::pread(fd, buf + size, ask, static_cast<off_t>(offset)) : 0;
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                eof = true;
                break;
            }
            size += static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        std::memset(buf + size, 0, kWindow);

        std::size_t line_start = 0;
        for (std::size_t w = scanned; w < size; w += kWindow) {
            auto [newlines, backslashes] = Windows::classify(buf + w);
            while (newlines) {
                const int bit = __builtin_ctzll(newlines);
                const std::uint64_t before = (std::uint64_t(1) << bit) - 1;
                line_bs += bit_count<Windows::kPopcount>(backslashes & before);
                backslashes &= ~before;
                newlines &= newlines - 1;

                const std::size_t end = w + static_cast<std::size_t>(bit); // the '\n'
                const char* text = buf + line_start;
                std::size_t k = end - line_start;
                // The level is the backslash count, or one less for a trailing backslash: most
                // short lines are passed over on the count alone.
                if (line_bs != wanted && line_bs != wanted + 1 && k <= kMaxWhole) {
                    line_start = end + 1;
                    line_bs = 0;
                    continue;
                }
                if (k > 0 && text[k - 1] == '\r') --k;
                if (k <= kMaxWhole) {
                    const std::size_t level = line_bs - (k > 0 && text[k - 1] == '\\' ? 1 : 0);
                    matcher.take(std::string_view(text, k), level, entries);
                } else {
                    take_pieces(std::string_view(text, end + 1 - line_start), matcher, entries);
                }
                line_start = end + 1;
                line_bs = 0;
            }
            line_bs += bit_count<Windows::kPopcount>(backslashes);
        }

        // The unfinished line. At the end of the file it is the last line, without line end.
        std::size_t rest = size - line_start;
        if (eof) {
            if (rest > 0) take_pieces(std::string_view(buf + line_start, rest), matcher, entries);
            break;
        }
        // A line longer than a block: the line buffer takes full pieces off its front, which
        // no line end can change now; the remainder is a line start like any other.
        if (rest >= carry_max) {
            const std::size_t cut =
                (rest - kMaxWhole) / CatalogLineReader::kMaxPiece * CatalogLineReader::kMaxPiece;
            for (std::size_t at = 0; at < cut; at += CatalogLineReader::kMaxPiece)
                matcher.take(std::string_view(buf + line_start + at, CatalogLineReader::kMaxPiece),
                             entries);
            line_start += cut;
            rest -= cut;
            line_bs = static_cast<std::size_t>(
                std::count(buf + line_start, buf + line_start + rest, '\\'));
        }
        std::memmove(buf, buf + line_start, rest);
        size = rest;
        scanned = rest;
    }
}

#if QV_HAVE_AVX2_SCAN
// The same scan compiled for processors with AVX2 and popcount: everything it calls is
// compiled into it, so the classifier and the bit counts use those instructions.
[[gnu::target("avx2,popcnt"), gnu::flatten]] void
scan_pieces_avx2(int fd, const LevelMatcher& matcher, std::size_t block,
                 std::vector<std::string>& entries, FileRange range) {
    scan_pieces<Avx2Windows>(fd, matcher, block, entries, range);
}
#endif

// Bytes [range.begin, range.end) of the catalog, range.begin a line start.
void scan_range(int fd, const LevelMatcher& matcher, std::size_t block,
                std::vector<std::string>& entries, FileRange range) {
#if QV_HAVE_AVX2_SCAN
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    if (avx2)
        scan_pieces_avx2(fd, matcher, block, entries, range);
    else
#endif
        scan_pieces<PortableWindows>(fd, matcher, block, entries, range);
}

constexpr std::uint64_t kToTheEnd = ~std::uint64_t{0};
// A catalog smaller than this is read on the calling thread alone; a larger one is cut at line
// starts into parts of at least this size, a few per worker, read in parallel.
constexpr std::uint64_t kParallelPart = 4 << 20;
constexpr std::uint64_t kPartsPerWorker = 4;

// The entries of the catalog at fd, size bytes long, read in parts on threads workers and
// joined in file order: exactly the entries of one read from start to end.
void scan_in_parts(int fd, std::uint64_t size, const LevelMatcher& matcher, std::size_t block,
                   unsigned threads, std::uint64_t least_part, std::vector<std::string>& entries) {
    const std::uint64_t part = std::max(least_part, size / (threads * kPartsPerWorker) + 1);
    std::vector<FileRange> ranges = split_at_line_starts(fd, size, part);
    if (ranges.empty()) ranges.push_back({0, 0});
    ranges.back().end = kToTheEnd; // as one read does, whatever the file holds by then
    std::vector<std::vector<std::string>> found(ranges.size());
    std::vector<std::exception_ptr> errors(ranges.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < ranges.size();) {
            try {
                scan_range(fd, matcher, block, found[i], ranges[i]);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    {
        std::vector<std::jthread> pool;
        const std::size_t helpers = std::min<std::size_t>(threads, ranges.size()) - 1;
        for (std::size_t i = 0; i < helpers; ++i)
            pool.emplace_back(work);
        work();
    }
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
    std::size_t total = entries.size();
    for (const auto& f : found)
        total += f.size();
    entries.reserve(total);
    for (auto& f : found)
        entries.insert(entries.end(), std::make_move_iterator(f.begin()),
                       std::make_move_iterator(f.end()));
}

} // namespace

bool scan_level_entries(const std::string& catalog_path, std::string_view folder_path,
                        std::size_t level, std::vector<std::string>& entries,
                        std::size_t block_size, unsigned workers, std::uint64_t part_bytes) {
    int fd = ::open(catalog_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    // Only regular files are catalogs to read: a directory or FIFO named like one reads empty.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close_file{fd};
    LevelMatcher matcher(folder_path, level);
    const std::size_t block = block_size ? block_size : kDefaultBlock;
    const unsigned threads = workers ? workers : worker_count();
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    const std::uint64_t least_part = part_bytes ? part_bytes : kParallelPart;
    if (threads > 1 && size >= 2 * least_part)
        scan_in_parts(fd, size, matcher, block, threads, least_part, entries);
    else
        scan_range(fd, matcher, block, entries, {0, kToTheEnd});
    return true;
}

FolderLevel fill_folder_level(const DIRPATH* first) {
    FolderLevel result;
    const DIRPATH* catalog = first;
    if (!catalog) return result;

    // The drive root: the first three characters of the first line.
    std::string root;
    bool root_can_match = true;
    {
        CatalogLineReader head(catalog->name);
        CatalogPiece first;
        if (head.is_open() && head.next(first)) {
            root.assign(first.text.substr(0, 3));
            // The line buffer keeps the line end of a first line shorter than the root: such a
            // root begins no line, so nothing is listed (the caption shows it without it).
            root_can_match = root.size() == 3 || !first.line_end;
        }
    }
    result.folder_path = current_folder_path(root, first);
    if (!root_can_match) {
        result.catalog_read = true;
        return result;
    }
    result.catalog_read = scan_level_entries(catalog->name, result.folder_path,
                                             browse_path_length(first), result.entries);
    return result;
}

HitPlace hit_place(std::string_view name, std::string_view path) {
    HitPlace place;
    place.entry = name;
    std::size_t at = path.find('\\');
    while (at != std::string_view::npos) {
        const std::size_t next = path.find('\\', at + 1);
        const std::size_t end = next == std::string_view::npos ? path.size() : next;
        // Every component is one level, an empty one included: the folder level lists the
        // text after the last counted backslash, so a doubled backslash is a folder named "\".
        std::string folder(path.substr(at + 1, end - at - 1));
        folder += '\\';
        place.folders.push_back(std::move(folder));
        at = next;
    }
    return place;
}

bool list_item_less(std::string_view a, std::string_view b) {
    return current_collator(Collator::Case::Ignored).compare(a, b) < 0;
}

void sort_list_items(std::vector<std::string>& items) {
    const Collator& collator = current_collator(Collator::Case::Ignored);
    if (collator.byte_order()) {
        std::sort(items.begin(), items.end(), [&](const std::string& a, const std::string& b) {
            return collator.compare(a, b) < 0;
        });
        return;
    }
    // One sort key per item instead of collating every pair again and again.
    std::string keys;
    std::vector<std::size_t> key_at(items.size() + 1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        key_at[i] = keys.size();
        collator.append_key(items[i], keys);
    }
    key_at[items.size()] = keys.size();
    std::vector<std::uint32_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    const auto key = [&](std::uint32_t i) {
        return std::string_view(keys).substr(key_at[i], key_at[i + 1] - key_at[i]);
    };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (int c = key(a).compare(key(b))) return c < 0;
        return items[a] < items[b];
    });
    std::vector<std::string> sorted;
    sorted.reserve(items.size());
    for (std::uint32_t i : order)
        sorted.push_back(std::move(items[i]));
    items.swap(sorted);
}

std::vector<std::string> build_export_list(const std::vector<std::string>& items,
                                           bool disk_list_level, const ExportMarks& marks,
                                           std::string_view caption) {
    std::vector<std::string> lines;
    for (const std::string& item : items) {
        const bool folder = is_folder_item(item);
        const bool taken = (folder && marks.folders) || (!folder && marks.files) || disk_list_level;
        if (!taken) continue;
        if (marks.full_paths) {
            std::string line(caption);
            line += item;
            lines.push_back(std::move(line));
        } else {
            lines.push_back(item);
        }
    }
    return lines;
}

} // namespace qv
