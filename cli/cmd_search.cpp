// Quillvane: qvcat search: the search of every catalog, listed as the results window lists it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <semaphore>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <vector>

#include "browser/folder_level.h"
#include "catalog/catalog_file.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/sources.h"
#include "platform/threads.h"
#include "search/matcher.h"
#include "search/parallel_search.h"
#include "search/results.h"

namespace qv::cli {

namespace {

// Collects the hits as the results window does, without a window to pump messages for.
class RowsSink : public SearchSink {
  public:
    explicit RowsSink(ResultRows& rows) : rows_(rows) {}
    void begin_catalog(std::string_view disk, std::string_view file_name) override {
        rows_.begin_disk(disk, file_name);
    }
    void add_row(std::string_view name, std::string_view path) override { rows_.add(name, path); }
    void pump() override {}

  private:
    ResultRows& rows_;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Only this thread writes to stdout, so the stream need not be locked for every piece.
void put(std::string_view text) {
    fwrite_unlocked(text.data(), 1, text.size(), stdout);
}

// Rows from first to end, as write_rows() puts them, appended to text.
void lay_out_rows(const ResultRows& rows, std::size_t first, std::size_t end, std::string& text) {
    for (std::size_t i = first; i < end; ++i) {
        text += rows.name(i);
        text += '\t';
        text += rows.path(i);
        text += '\t';
        text += rows.disk(i);
        text += '\n';
    }
}

// Sorted rows lie scattered over the text blocks, so writing many of them out waits on memory
// more than on anything else. Here threads lay out batches of rows, each thread every threads-th
// batch into a buffer of its own, while this thread writes the batches in their order: the
// bytes are the same, and only a batch per thread is held at a time.
constexpr std::size_t kOutputBatch = 4096;
constexpr unsigned kMaxOutputThreads = 8;

void write_rows_on_threads(const ResultRows& rows, unsigned threads) {
    const std::size_t batches = (rows.size() + kOutputBatch - 1) / kOutputBatch;
    struct Slot {
        std::string text;
        std::binary_semaphore filled{0}, emptied{1};
    };
    const std::unique_ptr<Slot[]> slots(new Slot[threads]);
    auto lay_out_batch = [&](std::size_t b, std::string& text) {
        text.clear();
        lay_out_rows(rows, b * kOutputBatch, std::min(rows.size(), (b + 1) * kOutputBatch), text);
    };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    try {
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (std::size_t b = t; b < batches; b += threads) {
                    slots[t].emptied.acquire();
                    lay_out_batch(b, slots[t].text);
                    slots[t].filled.release();
                }
            });
    } catch (const std::system_error&) {
        // No more threads: the batches of those missing are laid out here.
    }
    std::string here;
    for (std::size_t b = 0; b < batches; ++b) {
        const std::size_t t = b % threads;
        if (t >= workers.size()) {
            lay_out_batch(b, here);
            put(here);
            continue;
        }
        slots[t].filled.acquire();
        put(slots[t].text);
        slots[t].emptied.release();
    }
    for (std::thread& w : workers)
        w.join();
}

// The rows, Filename, Path and Disk separated by tabs. To a terminal every column goes through
// terminal_safe(), so a tab or an escape sequence in a name can neither shift the columns nor
// steer the terminal.
void write_rows(const ResultRows& rows) {
    if (out().terminal()) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            out().text(rows.name(i));
            out().raw("\t");
            out().text(rows.path(i));
            out().raw("\t");
            out().line(rows.disk(i));
        }
        return;
    }
    const unsigned threads = std::min(worker_count(), kMaxOutputThreads);
    if (threads > 1 && rows.size() >= 4 * kOutputBatch) {
        write_rows_on_threads(rows, threads);
        return;
    }
    // Sorted rows lie scattered over the text blocks: the text of a row a few places on is
    // asked for while this one is written, so that the copies do not wait on memory.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i + kAhead < rows.size()) {
            const std::string_view ahead = rows.path(i + kAhead); // the name follows it
            __builtin_prefetch(ahead.data());
            __builtin_prefetch(ahead.data() + ahead.size());
        }
        put(rows.name(i));
        put("\t");
        put(rows.path(i));
        put("\t");
        put(rows.disk(i));
        put("\n");
    }
}

// A word as a POSIX shell reads it back: as it is when it holds only characters no shell
// treats specially, otherwise in single quotes (a single quote as '\'').
std::string shell_word(std::string_view word) {
    const auto plain = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_./:@%+=,-").find(char(c)) != std::string_view::npos;
    };
    bool quote = word.empty();
    for (char c : word)
        quote = quote || !plain(static_cast<unsigned char>(c));
    if (!quote) return std::string(word);
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

// For every row, the operands of `qvcat ls` that list the folder holding it, as the results
// window's "&Open Folder" opens it: the catalog, then the folders of the hit's Path behind the
// catalog's drive root ('C:\docs\old.zip\'), which ls takes for its top level; a hit at the
// top level has the catalog alone.
void write_locations(const ResultRows& rows) {
    std::map<std::string, std::string, std::less<>> roots; // read once per catalog
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& catalog = rows.catalog_file(i);
        auto [root, fresh] = roots.try_emplace(catalog);
        if (fresh) {
            root->second = drive_root(catalog);
            if (root->second.size() != 3) root->second.clear(); // no root to name
        }
        const HitPlace place = hit_place(rows.name(i), rows.path(i));
        std::string line = shell_word(catalog);
        if (!place.folders.empty()) {
            std::string folder = root->second;
            for (const std::string& name : place.folders)
                folder += name;
            line += ' ';
            line += shell_word(folder);
        }
        out().line(line);
    }
}

} // namespace

std::string query_of(const Args& words) {
    std::string query;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) query += ' ';
        query += words[i];
    }
    return query;
}

bool run_search(const SearchRequest& request, ResultRows& rows, double* sort_seconds) {
    const std::vector<std::string> catalogs = find_catalog_files(".");
    if (catalogs.empty()) return false;
    RowsSink sink(rows);
    {
        ParallelSearch ahead(catalogs, 0, request.engine);
        for (const std::string& name : catalogs)
            ahead.search(sink, name, request.query, request.hide_directories);
    }
    const auto sort_start = std::chrono::steady_clock::now();
    rows.sort_by_caption();
    if (sort_seconds) *sort_seconds = seconds_since(sort_start);
    return true;
}

// qvcat search [-v] [--dirs] WORD...
// The words, joined by spaces, are the query exactly as if typed into the Search dialog (an
// empty word matches every line); with --dirs, "Hide Directories" is off. Prints one line per
// hit, Filename, Path and Disk separated by tabs, in the results window's order. The captions
// the window shows go to standard error when that is a terminal, or with -v. Exit status 1
// when nothing matches (or there is no catalog), 0 otherwise.
//
// With --locate, each hit's line is instead the `qvcat ls` operands that list its folder, as
// words for a POSIX shell: `qvcat ls 'WORK(c).qvl' 'C:\docs\old.zip\2019\jan\'`.
//
// For the benchmarks: --line-by-line tests every line on its own (the reference matcher),
// --count prints the count caption on standard output instead of the rows, --stats reports
// times and memory on standard error.
int cmd_search(const Args& args) {
    bool show_directories = false, line_by_line = false, count_only = false, stats = false;
    bool verbose = false, locate = false;
    Args words;
    if (!parse_options("search", args,
                       {{"--dirs", &show_directories},
                        {"--locate", &locate},
                        {"--line-by-line", &line_by_line},
                        {"--count", &count_only},
                        {"--stats", &stats},
                        {"-v", &verbose},
                        {"--verbose", &verbose}},
                       words))
        return usage(kSearchSynopsis);
    if (words.empty()) {
        complain("search", "no search words (an empty word '' matches every line)");
        return usage(kSearchSynopsis);
    }
    SearchRequest request;
    request.query = query_of(words);
    request.hide_directories = !show_directories;
    request.engine = line_by_line ? MatchEngine::LineByLine : MatchEngine::Fast;
    const bool captions = verbose || err().terminal();

    // The window's first caption, until the count replaces it.
    if (captions) std::fputs("Search results: Working...\n", stderr);
    const auto start = std::chrono::steady_clock::now();
    ResultRows rows;
    double sort_time = 0;
    if (!run_search(request, rows, &sort_time)) {
        complain("search", "no catalog (*.qvl) in the current directory");
        return kExitFailed;
    }
    const double search_time = seconds_since(start) - sort_time;

    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    if (count_only) {
        put(search_count_caption(rows.size()));
        put("\n");
    } else if (locate) {
        write_locations(rows);
    } else {
        write_rows(rows);
    }
    const bool written = out().finish();
    if (captions) std::fprintf(stderr, "%s\n", search_count_caption(rows.size()).c_str());
    if (stats) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stderr,
                     "rows %zu, hit text %zu bytes, search %.3f s, sort %.3f s, total %.3f s, "
                     "peak memory %ld KiB\n",
                     rows.size(), rows.text_bytes(), search_time, sort_time, seconds_since(start),
                     usage.ru_maxrss);
    }
    if (!written) return kExitFailed;
    return rows.empty() ? kExitFailed : kExitOk;
}

} // namespace qv::cli
