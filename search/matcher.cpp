// Quillvane: the search matcher: the query's word list, the word test and the search of one
// catalog file.
#include "search/matcher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "catalog/catalog_stream.h"
#include "platform/pump.h"
#include "platform/text.h"
#include "search/word_finder.h"

namespace qv {

bool SearchBusy = false;

void SearchSink::pump() {
    ProcessMessages();
}

namespace {

constexpr std::size_t kLineBuffer = CatalogLineReader::kLineBuffer; // fgets' buffer: 540 bytes
constexpr std::size_t kMaxPiece = CatalogLineReader::kMaxPiece;     // 539 bytes per read
constexpr std::size_t kWordCopy = 999;         // the most of one word the split takes at a time
constexpr std::size_t kScanBlock = 256 * 1024; // text read at once, and searched between pumps

// SearchBusy for the length of one catalog file, cleared however the search ends.
class BusyScope {
  public:
    BusyScope() { SearchBusy = true; }
    ~BusyScope() { SearchBusy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

void report_hit(SearchSink& sink, std::string_view text, bool hide_directories) {
    if (hide_directories && !text.empty() && text.back() == '\\') return;
    HitColumns columns = split_hit(text);
    sink.add_row(columns.name, columns.path);
}

// Hands the pieces of one line to on_piece(text, length, line_end) exactly as the catalog line
// reader cuts them, from the piece start q with text available up to end. Returns where the
// next line starts (or end).
template <class OnPiece>
const char* line_pieces(const char* q, const char* end, OnPiece&& on_piece) {
    while (q < end) {
        const std::size_t avail = static_cast<std::size_t>(end - q);
        const std::size_t window = std::min(avail, kLineBuffer);
        if (const char* nl = static_cast<const char*>(std::memchr(q, '\n', window))) {
            const std::size_t j = static_cast<std::size_t>(nl - q);
            const std::size_t k = (j > 0 && q[j - 1] == '\r') ? j - 1 : j;
            if (k <= kMaxPiece - 1) {
                on_piece(q, k, true);
                return nl + 1;
            }
        }
        const std::size_t n = std::min(avail, kMaxPiece);
        on_piece(q, n, false);
        q += n;
    }
    return q;
}

// The rule itself, one line (piece) at a time: a copy with A to Z lowered and the line end as
// "\n" after it, then the word test.
void search_line_by_line(SearchSink& sink, CatalogLineReader& reader, const SearchWordList& words,
                         bool hide_directories) {
    char copy[kLineBuffer + 12];
    CatalogPiece piece;
    for (;;) {
        sink.pump();
        if (!reader.next(piece)) break;
        std::size_t k = 0;
        for (char c : piece.text)
            copy[k++] = ascii_lower(c);
        if (piece.line_end) copy[k++] = '\n';
        if (!AllWordsPresent(std::string_view(copy, k), words)) continue;
        report_hit(sink, piece.text, hide_directories);
    }
}

class NullSink : public SearchSink {
  public:
    void add_row(std::string_view, std::string_view) override {}
    void pump() override {}
};

// The fast search: looks through the text for the word most likely to be rare (the longest),
// and tests only the lines it occurs in, piece by piece as the reader cuts them. A line without
// that word cannot hold all words, so the hits are exactly the rule's.
class FastSearch {
  public:
    FastSearch(SearchSink& sink, const SearchWordList& words, bool hide_directories)
        : sink_(sink), hide_(hide_directories) {
        for (const SEARCHWORD& w : words)
            if (!w.word.empty()) finders_.emplace_back(w.word);
        for (std::size_t i = 0; i < finders_.size(); ++i)
            if (finders_[i].word().size() > finders_[needle_].word().size()) needle_ = i;
    }

    // Makes the word that occurs least often in sample (text from across the catalog) the
    // needle, the longest of equals. Which word is looked for first changes only the speed:
    // "windows report" looks for report, which far fewer lines hold.
    void choose_needle(std::string_view sample) {
        if (finders_.size() < 2 || sample.empty()) return;
        std::size_t best = needle_;
        std::size_t best_count = occurrences(finders_[needle_], sample, kNoLimit);
        for (std::size_t i = 0; i < finders_.size(); ++i) {
            if (i == needle_) continue;
            const std::size_t count = occurrences(finders_[i], sample, best_count);
            if (count < best_count ||
                (count == best_count && finders_[i].word().size() > finders_[best].word().size())) {
                best = i;
                best_count = count;
            }
        }
        needle_ = best;
    }

    // The word looked for first, as an index into the non-empty words (0 when there are none).
    std::size_t needle() const { return needle_; }
    void set_needle(std::size_t needle) {
        if (needle < finders_.size()) needle_ = needle;
    }

    // Text [s, e): s is where a piece begins, e is just after a line end or the end of the file.
    void region(const char* s, const char* e) {
        if (finders_.empty()) { // no words: every line is a hit
            while (s < e) {
                s = line_pieces(s, e, [&](const char* t, std::size_t k, bool) {
                    report_hit(sink_, std::string_view(t, k), hide_);
                });
                sink_.pump();
            }
            return;
        }
        const WordFinder& needle = finders_[needle_];
        const std::size_t n = needle.word().size();
        const char* base = s; // a piece start: s, or the start of the line after the last tested
        const char* p = s;    // where the search for the needle goes on
        while (p < e) {
            const char* limit = static_cast<std::size_t>(e - p) > kScanBlock ? p + kScanBlock : e;
            const char* stop =
                limit == e || static_cast<std::size_t>(e - limit) < n - 1 ? e : limit + (n - 1);
            const char* hit = needle.find(p, stop);
            if (hit == stop) { // every start before limit looked at
                p = stop == e ? e : limit;
                sink_.pump();
                continue;
            }
            const char* nl =
                static_cast<const char*>(memrchr(base, '\n', static_cast<std::size_t>(hit - base)));
            const char* line = nl ? nl + 1 : base;
            base = p = line_pieces(
                line, e, [&](const char* t, std::size_t k, bool) { test_piece(t, k, hit); });
            sink_.pump();
        }
    }

    // The first count pieces of a line that runs on past the text at hand: 539 bytes each, none
    // of them with the line end.
    void long_line_pieces(const char* s, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, s += kMaxPiece) {
            if (finders_.empty())
                report_hit(sink_, std::string_view(s, kMaxPiece), hide_);
            else
                test_piece(s, kMaxPiece, nullptr);
            sink_.pump();
        }
    }

  private:
    static constexpr std::size_t kNoLimit = ~std::size_t{0};

    // How often the word occurs in text, counted up to limit + 1 at most.
    static std::size_t occurrences(const WordFinder& finder, std::string_view text,
                                   std::size_t limit) {
        std::size_t count = 0;
        const char* end = text.data() + text.size();
        for (const char* p = finder.find(text.data(), end); p != end && count <= limit;
             p = finder.find(p + 1, end))
            ++count;
        return count;
    }

    // Tests one piece; hit is a place where the needle was found (inside the piece or not).
    void test_piece(const char* t, std::size_t k, const char* hit) {
        const std::size_t n = finders_[needle_].word().size();
        const bool needle_inside = hit && hit >= t && hit + n <= t + k;
        for (std::size_t i = 0; i < finders_.size(); ++i) {
            if (i == needle_ && needle_inside) continue;
            if (!finders_[i].occurs_in(std::string_view(t, k))) return;
        }
        report_hit(sink_, std::string_view(t, k), hide_);
    }

    SearchSink& sink_;
    bool hide_;
    std::vector<WordFinder> finders_; // the non-empty words, in list order
    std::size_t needle_ = 0;
};

// Text from across a catalog for choosing the needle: eight stretches spread over the file,
// since a catalog lists a disk folder by folder and its beginning is no fair sample.
constexpr std::size_t kSamples = 8;
constexpr std::size_t kSampleBytes = 16 * 1024;

std::string sample_of_text(std::string_view bytes) {
    if (bytes.size() <= kSamples * kSampleBytes) return std::string(bytes);
    std::string sample;
    for (std::size_t i = 0; i < kSamples; ++i)
        sample += bytes.substr(bytes.size() / kSamples * i, kSampleBytes);
    return sample;
}

std::string sample_of_file(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) return {};
    const auto size = static_cast<std::size_t>(st.st_size);
    const std::size_t count = size <= kSamples * kSampleBytes ? 1 : kSamples;
    const std::size_t each = count == 1 ? size : kSampleBytes;
    std::string sample(count * each, '\0');
    std::size_t got_total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const ssize_t got =
            ::pread(fd, sample.data() + got_total, each, static_cast<off_t>(size / count * i));
        if (got > 0) got_total += static_cast<std::size_t>(got);
    }
    sample.resize(got_total);
    return sample;
}

// Opens a catalog file for reading as the line reader does: regular files only, so that a
// FIFO or a directory named like a catalog reads as nothing. -1 when it cannot be opened.
int open_catalog(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Feeds bytes [offset, end) of a catalog file to the fast search in blocks of whole lines;
// offset is a line start, end a line start or past the file's end. A read error ends the file
// there, as it ends the line reader. block: the bytes read at once (0: kScanBlock).
void search_file_fast(FastSearch& search, int fd, std::uint64_t offset = 0,
                      std::uint64_t end = ~std::uint64_t{0}, std::size_t block = 0) {
    // A block must hold more than one line buffer, for the pieces of a line longer than it.
    block = block ? std::max(block, 2 * kLineBuffer) : kScanBlock;
    std::unique_ptr<char[]> buffer(new char[block]);
    char* const buf = buffer.get();
    std::size_t size = 0;
    bool eof = false;
    for (;;) {
        while (size < block && !eof) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(block - size, end - offset));
            ssize_t got = want ? ::pread(fd, buf + size, want, static_cast<off_t>(offset)) : 0;
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                eof = true;
            } else {
                size += static_cast<std::size_t>(got);
                offset += static_cast<std::uint64_t>(got);
            }
        }
        if (eof) {
            search.region(buf, buf + size);
            return;
        }
        std::size_t done;
        if (const void* last = memrchr(buf, '\n', size)) {
            done = static_cast<std::size_t>(static_cast<const char*>(last) - buf) + 1;
            search.region(buf, buf + done);
        } else {
            // One line fills the whole buffer: its pieces whose 540-byte window lies inside the
            // buffer cannot reach the line end, so they are whole 539-byte pieces.
            const std::size_t count = (size - kLineBuffer) / kMaxPiece + 1;
            search.long_line_pieces(buf, count);
            done = count * kMaxPiece;
        }
        std::memmove(buf, buf + done, size - done);
        size -= done;
    }
}

} // namespace

bool fast_search_applies(const SearchWordList& words) {
    return std::none_of(words.begin(), words.end(),
                        [](const SEARCHWORD& w) { return w.word.find('\n') != std::string::npos; });
}

int open_catalog_file(const std::string& file_name) {
    return open_catalog(file_name);
}

std::size_t choose_needle_of_file(int fd, const SearchWordList& words) {
    NullSink none;
    FastSearch search(none, words, false);
    search.choose_needle(sample_of_file(fd));
    return search.needle();
}

void search_file_range(SearchSink& sink, int fd, const SearchWordList& words, std::size_t needle,
                       std::uint64_t begin, std::uint64_t end, bool hide_directories,
                       std::size_t read_block) {
    FastSearch search(sink, words, hide_directories);
    search.set_needle(needle);
    search_file_fast(search, fd, begin, end, read_block);
}

SearchWordList split_query(std::string_view query) {
    std::string text = ansi_lower(query);
    SearchWordList back_to_front;
    for (std::size_t p; (p = text.rfind(' ')) != std::string::npos;) {
        if (p + 1 == text.size()) {
            text.erase(p);
        } else {
            back_to_front.push_back({text.substr(p + 1, kWordCopy)});
            text.erase(p, kWordCopy);
        }
    }
    back_to_front.push_back({std::move(text)});
    return SearchWordList(std::make_move_iterator(back_to_front.rbegin()),
                          std::make_move_iterator(back_to_front.rend()));
}

bool AllWordsPresent(std::string_view line, const SearchWordList& words) {
    for (const SEARCHWORD& w : words)
        if (line.find(w.word) == std::string_view::npos) return false;
    return true;
}

HitColumns split_hit(std::string_view text) {
    if (text.empty()) return {text, {}};
    std::size_t i = text.size() - 1;
    if (text[i] == '\\') {
        if (i == 0) return {text, {}};
        --i;
    }
    for (;; --i) {
        if (text[i] == '\\') return {text.substr(i + 1), text.substr(0, i)};
        if (i == 0) return {text, {}};
    }
}

std::string disk_text(std::string_view catalog_file_name) {
    const std::size_t keep = catalog_file_name.size() > 4 ? catalog_file_name.size() - 4 : 0;
    return std::string(catalog_file_name.substr(0, keep));
}

void search_catalog_text(SearchSink& sink, std::string_view bytes, const SearchWordList& words,
                         bool hide_directories, MatchEngine engine) {
    if (engine == MatchEngine::Fast && fast_search_applies(words)) {
        FastSearch search(sink, words, hide_directories);
        search.choose_needle(sample_of_text(bytes));
        search.region(bytes.data(), bytes.data() + bytes.size());
    } else {
        CatalogLineReader reader(bytes);
        search_line_by_line(sink, reader, words, hide_directories);
    }
}

void SearchCatalogFile(SearchSink& sink, const std::string& file_name, std::string_view query,
                       bool hide_directories, MatchEngine engine) {
    BusyScope busy;
    const SearchWordList words = split_query(query);
    sink.begin_catalog(disk_text(file_name), file_name);
    struct EndCatalog {
        SearchSink& sink;
        ~EndCatalog() { sink.end_catalog(); }
    } end_catalog{sink};
    if (engine == MatchEngine::Fast && fast_search_applies(words)) {
        int fd = open_catalog(file_name);
        if (fd < 0) return;
        struct Close {
            int fd;
            ~Close() { ::close(fd); }
        } close_file{fd};
        FastSearch search(sink, words, hide_directories);
        search.choose_needle(sample_of_file(fd));
        search_file_fast(search, fd);
    } else {
        CatalogLineReader reader(file_name);
        if (reader.is_open()) search_line_by_line(sink, reader, words, hide_directories);
    }
}

} // namespace qv
