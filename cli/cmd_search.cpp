// Quillvane: qvcat search: the search of every catalog, listed as the results window lists it.
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>

#include "catalog/catalog_file.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/sources.h"
#include "search/matcher.h"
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
void put(std::string_view text) { fwrite_unlocked(text.data(), 1, text.size(), stdout); }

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
    for (const std::string& name : catalogs)
        SearchCatalogFile(sink, name, request.query, request.hide_directories, request.engine);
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
// For the benchmarks: --line-by-line tests every line on its own (the reference matcher),
// --count prints the count caption on standard output instead of the rows, --stats reports
// times and memory on standard error.
int cmd_search(const Args& args) {
    bool show_directories = false, line_by_line = false, count_only = false, stats = false;
    bool verbose = false;
    Args words;
    if (!parse_options("search", args,
                       {{"--dirs", &show_directories},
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
