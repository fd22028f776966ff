// Quillvane tests: the search on worker threads gives exactly the calls of the search on one.
#include "search/parallel_search.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "support/random_catalog.h"
#include "support/test_files.h"

using namespace qv;
using qv::test::ChangeDir;
using qv::test::TempDir;

namespace {

// Writes down every call the search makes, in order, and whether SearchBusy was set for it;
// pumps are counted, and must come from the searching thread.
class LogSink : public SearchSink {
  public:
    void begin_catalog(std::string_view disk, std::string_view file_name) override {
        log += "begin " + std::string(disk) + " " + std::string(file_name) +
               (SearchBusy ? " busy\n" : " idle\n");
    }
    void add_row(std::string_view name, std::string_view path) override {
        log += "row " + std::string(path) + " | " + std::string(name) +
               (SearchBusy ? "\n" : " idle\n");
    }
    void end_catalog() override { log += SearchBusy ? "end busy\n" : "end idle\n"; }
    void pump() override {
        EXPECT_EQ(std::this_thread::get_id(), owner);
        ++pumps;
    }

    std::string log;
    long pumps = 0;
    std::thread::id owner = std::this_thread::get_id();
};

// One search of every catalog, query by query (one per file, a file may take another query
// than the one before it), on `threads` threads with stretches of stretch_bytes.
struct Step {
    std::string file;
    std::string query;
    bool hide;
};

std::string run(const std::vector<std::string>& catalogs, const std::vector<Step>& steps,
                unsigned threads, std::uint64_t stretch_bytes, long* pumps = nullptr) {
    LogSink sink;
    {
        ParallelSearch search(catalogs, threads, MatchEngine::Fast, stretch_bytes);
        for (const Step& s : steps)
            search.search(sink, s.file, s.query, s.hide);
    }
    if (pumps) *pumps = sink.pumps;
    return sink.log;
}

const char* const kQueries[] = {"",        "txt",        "DOCS", "docs\\a",         "kestrel r",
                                "readme ", "  b  x.dll", "\\",   "system32\\setup", "zz",
                                "s\\r"};

} // namespace

// The differential test: random catalogs (long lines, bare line ends, missing last line
// ends), random queries, stretches from tiny to larger than a file; one thread is the
// single-threaded search itself.
TEST(ParallelSearch, ManyThreadsGiveExactlyTheCallsOfOne) {
    std::mt19937 rng(20);
    for (int round = 0; round < 12; ++round) {
        TempDir dir("qvpsearch");
        ChangeDir cd(dir.path());
        std::vector<std::string> catalogs;
        const int files = 1 + static_cast<int>(rng() % 6);
        for (int f = 0; f < files; ++f) {
            const std::string name = "D" + std::to_string(f) + "(c).qvl";
            test::write_file(name, test::random_catalog(rng, rng() % 3 == 0 ? 0 : rng() % 700));
            catalogs.push_back(name);
        }
        // A catalog that cannot be read in the list: it gives no rows on both paths.
        catalogs.push_back("GONE(z).qvl");
        std::vector<Step> steps;
        const std::string query = kQueries[rng() % std::size(kQueries)];
        const bool hide = rng() % 2 == 0;
        for (const std::string& c : catalogs) {
            // Mostly one query for the whole search, as typed; sometimes it changes half way.
            const bool change = rng() % 5 == 0;
            steps.push_back(
                {c, change ? kQueries[rng() % std::size(kQueries)] : query, change ? !hide : hide});
        }
        const std::string want = run(catalogs, steps, 1, 0);
        for (unsigned threads : {2u, 3u, 8u})
            for (std::uint64_t stretch : {1u, 97u, 1000u, 1u << 20}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", threads " +
                             std::to_string(threads) + ", stretch " + std::to_string(stretch));
                EXPECT_EQ(run(catalogs, steps, threads, stretch), want);
            }
    }
}

// A worker reads its stretch in smaller blocks than the search of a whole file: catalogs of
// many such blocks, with long lines across their ends, give the same calls as one thread.
TEST(ParallelSearch, StretchesOfManyReadBlocksGiveTheCallsOfOne) {
    std::mt19937 rng(21);
    TempDir dir("qvpsearch");
    ChangeDir cd(dir.path());
    std::vector<std::string> catalogs;
    for (int f = 0; f < 3; ++f) {
        catalogs.push_back("BIG" + std::to_string(f) + "(c).qvl");
        test::write_file(catalogs.back(), test::random_catalog(rng, 6000 + rng() % 6000));
        ASSERT_GT(std::filesystem::file_size(catalogs.back()), 4u * 64 * 1024);
    }
    for (const char* query : kQueries) {
        std::vector<Step> steps;
        for (const std::string& c : catalogs)
            steps.push_back({c, query, false});
        const std::string want = run(catalogs, steps, 1, 0);
        for (std::uint64_t stretch : {100000u, 1u << 20}) {
            SCOPED_TRACE(std::string("query '") + query + "', stretch " + std::to_string(stretch));
            EXPECT_EQ(run(catalogs, steps, 4, stretch), want);
        }
    }
}

TEST(ParallelSearch, FilesOutOfOrderAgainOrNotInTheListAreSearchedAsOne) {
    TempDir dir("qvpsearch");
    ChangeDir cd(dir.path());
    std::mt19937 rng(7);
    const std::vector<std::string> catalogs = {"A(c).qvl", "B(d).qvl", "C(e).qvl"};
    for (const std::string& c : catalogs)
        test::write_file(c, test::random_catalog(rng, 300));
    test::write_file("EXTRA(f).qvl", test::random_catalog(rng, 300));
    ASSERT_EQ(::mkdir("DIR(g).qvl", 0755), 0);
    const std::vector<Step> steps = {{"B(d).qvl", "docs", true},  {"A(c).qvl", "docs", true},
                                     {"A(c).qvl", "docs", true},  {"EXTRA(f).qvl", "a", false},
                                     {"DIR(g).qvl", "", false},   {"C(e).qvl", "docs", true},
                                     {"C(e).qvl", "docs", false}, {"B(d).qvl", "a b", false}};
    EXPECT_EQ(run(catalogs, steps, 4, 200), run(catalogs, steps, 1, 0));
}

TEST(ParallelSearch, PumpsOnTheSearchingThreadAndClearsSearchBusyWhenTheSinkThrows) {
    TempDir dir("qvpsearch");
    ChangeDir cd(dir.path());
    std::string lines;
    for (int i = 0; i < 2000; ++i)
        lines += "C:\\F" + std::to_string(i) + ".TXT\r\n";
    test::write_file("M(c).qvl", lines);
    test::write_file("N(d).qvl", lines);
    long pumps = 0;
    run({"M(c).qvl", "N(d).qvl"}, {{"M(c).qvl", "txt", true}, {"N(d).qvl", "txt", true}}, 4, 500,
        &pumps);
    EXPECT_GE(pumps, 4000); // at least one per hit, as the single-threaded search pumps

    struct Throwing : SearchSink {
        int rows = 0;
        void add_row(std::string_view, std::string_view) override {
            if (++rows == 700) throw std::runtime_error("sink");
        }
        void pump() override {}
    } sink;
    ParallelSearch search({"M(c).qvl", "N(d).qvl"}, 4, MatchEngine::Fast, 500);
    EXPECT_THROW(search.search(sink, "M(c).qvl", "txt", true), std::runtime_error);
    EXPECT_FALSE(SearchBusy);
    // What the workers read ahead for the broken file is not used: the next file starts afresh.
    LogSink after;
    search.search(after, "N(d).qvl", "txt", true);
    LogSink one;
    SearchCatalogFile(one, "N(d).qvl", "txt", true);
    EXPECT_EQ(after.log, one.log);
}

TEST(ParallelSearch, WithoutFreeDescriptorsEveryFileIsStillSearchedWhole) {
    TempDir dir("qvpsearch");
    ChangeDir cd(dir.path());
    std::mt19937 rng(15);
    std::vector<std::string> catalogs;
    std::vector<Step> steps;
    for (int f = 0; f < 40; ++f) {
        catalogs.push_back("F" + std::to_string(f) + "(c).qvl");
        test::write_file(catalogs.back(), test::random_catalog(rng, 200));
        steps.push_back({catalogs.back(), "docs", f % 2 == 0});
    }
    const std::string want = run(catalogs, steps, 1, 0);
    // A few descriptors more than the process holds: the workers run out at once, and the
    // searching thread too while they hold theirs.
    std::size_t in_use = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        (void)e, ++in_use;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    for (rlim_t spare : {1, 3, 6}) {
        SCOPED_TRACE("spare descriptors " + std::to_string(spare));
        rlimit low = saved;
        low.rlim_cur = in_use + spare;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        const std::string got = run(catalogs, steps, 8, 300);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        EXPECT_EQ(got, want);
    }
}
