// Quillvane: qvcat search: the search of every catalog, listed as the results window lists it.
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>

#include "catalog/catalog_file.h"
#include "cli/commands.h"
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
void put(std::string_view text) {
    fwrite_unlocked(text.data(), 1, text.size(), stdout);
}

} // namespace

// qvcat search [--dirs] WORD...
// The words, joined by spaces, are the query exactly as if typed into the Search dialog; with
// --dirs, "Hide Directories" is off. Prints one line per hit, Filename, Path and Disk separated
// by tabs, in the results window's order, then the caption the window would show. Exit status
// 1 when nothing matches (or there is no catalog), 0 otherwise.
//
// For the benchmarks: --line-by-line tests every line on its own (the reference matcher),
// --count prints the caption only, --stats reports times and memory on stderr.
int cmd_search(const Args& args) {
    bool hide_directories = true, count_only = false, stats = false;
    MatchEngine engine = MatchEngine::Fast;
    std::size_t first_word = 0;
    for (; first_word < args.size(); ++first_word) {
        const std::string& a = args[first_word];
        if (a == "--dirs")
            hide_directories = false;
        else if (a == "--line-by-line")
            engine = MatchEngine::LineByLine;
        else if (a == "--count")
            count_only = true;
        else if (a == "--stats")
            stats = true;
        else if (a == "--") {
            ++first_word;
            break;
        } else
            break;
    }
    std::string query;
    for (std::size_t i = first_word; i < args.size(); ++i) {
        if (i > first_word) query += ' ';
        query += args[i];
    }

    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> catalogs = find_catalog_files(".");
    if (catalogs.empty()) {
        // The window keeps its first caption when there is nothing to search.
        std::puts("Search results: Working...");
        std::fputs("qvcat: no catalog (*.qvl) in the current directory\n", stderr);
        return 1;
    }
    ResultRows rows;
    RowsSink sink(rows);
    for (const std::string& name : catalogs)
        SearchCatalogFile(sink, name, query, hide_directories, engine);
    const double search_time = seconds_since(start);
    const auto sort_start = std::chrono::steady_clock::now();
    rows.sort_by_caption();
    const double sort_time = seconds_since(sort_start);

    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    if (!count_only) {
        // Sorted rows lie scattered over the text blocks: the text of a row a few places on
        // is asked for while this one is written, so that the copies do not wait on memory.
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
    put(search_count_caption(rows.size()));
    put("\n");
    std::fflush(stdout);
    if (stats) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stderr,
                     "rows %zu, hit text %zu bytes, search %.3f s, sort %.3f s, total %.3f s, "
                     "peak memory %ld KiB\n",
                     rows.size(), rows.text_bytes(), search_time, sort_time, seconds_since(start),
                     usage.ru_maxrss);
    }
    return rows.empty() ? 1 : 0;
}

} // namespace qv::cli
