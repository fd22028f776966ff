// Quillvane tests: the caption sort of many result rows on several threads gives the order of
// the sort on one thread, row for row.
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "platform/collation.h"
#include "search/results.h"
#include "support/locales.h"

using namespace qv;

namespace {

// Sets QV_THREADS for the lifetime of the object.
class Threads {
  public:
    explicit Threads(unsigned n) { ::setenv("QV_THREADS", std::to_string(n).c_str(), 1); }
    ~Threads() { ::unsetenv("QV_THREADS"); }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;
};

// Captions that make the sort's tie-breaks work: a small pool repeated many times, texts that
// collate equal but differ in bytes (composed and decomposed accents, bytes that are not UTF-8,
// which read as U+FFFD, and U+FFFD itself), long captions that share their first 16 bytes and
// more, letter case, and the empty caption.
std::vector<std::string> random_captions(std::size_t n, unsigned seed) {
    static const std::vector<std::string> pool = {
        "",
        "a",
        "A",
        "kernel32.dll",
        "KERNEL32.DLL",
        "caf\xc3\xa9.txt",            // é composed
        "cafe\xcc\x81.txt",           // é decomposed: the same text to the collation
        "bad\xff.dll",                // not UTF-8
        "bad\xfe.dll",                // not UTF-8 either: collates as the one above
        "bad\xef\xbf\xbd.dll",        // U+FFFD spelled out
        "0123456789abcdef",           // exactly 16 bytes
        "0123456789abcdef0",          // 16 shared, then one more
        "0123456789abcdefghijklmnop", // 16 shared, then many more
        "0123456789abcdefghijklmnoq",
        "stra\u00dfe", // ß
        "strasse",
        "\xef\xbc\xb8", // fullwidth X
    };
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (rng() % 4) {
        case 0:
        case 1:
            out.push_back(pool[rng() % pool.size()]);
            break;
        case 2: { // a pool caption with a short random tail: near, not equal
            std::string s = pool[rng() % pool.size()];
            for (unsigned k = rng() % 3; k > 0; --k)
                s += "aAb\xc3\xa9\xff._"[rng() % 9];
            out.push_back(std::move(s));
            break;
        }
        default: { // long: a 24-byte shared prefix and a random end
            std::string s = "system32_drivers_etc_hos";
            for (unsigned k = 1 + rng() % 6; k > 0; --k)
                s += static_cast<char>('a' + rng() % 3);
            out.push_back(std::move(s));
        }
        }
    }
    return out;
}

struct Sorted {
    std::vector<std::uint32_t> order;
    std::vector<std::string> rows; // name, path and disk of each row, in the new order
};

Sorted sort_rows(const std::vector<std::string>& captions, unsigned threads) {
    ResultRows rows;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        if (i % 1000 == 0) rows.begin_disk("DISK" + std::to_string(i / 1000) + "(c)");
        rows.add(captions[i], "C:\\" + std::to_string(i));
    }
    Sorted out;
    {
        const Threads use(threads);
        out.order = rows.sort_by_caption();
    }
    out.rows.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        out.rows.push_back(std::string(rows.name(i)) + '\t' + std::string(rows.path(i)) + '\t' +
                           std::string(rows.disk(i)));
    return out;
}

const unsigned kThreadCounts[] = {2, 3, 4, 7, 16};

// Sizes about the point where the sort goes to threads (per_thread rows each), and one large
// enough for every thread count.
void expect_one_order_on_any_threads(const char* locale, std::size_t per_thread) {
    for (std::size_t size :
         {2 * per_thread - 1, 2 * per_thread, 3 * per_thread + 7, 17 * per_thread + 3}) {
        const std::vector<std::string> captions = random_captions(size, unsigned(size));
        const Sorted one = sort_rows(captions, 1);
        // The one-thread order itself: the collation with the byte tie-break, equal captions in
        // the order they came.
        const Collator collator(collation_locale_name(), Collator::Case::Sensitive);
        for (std::size_t i = 1; i < size; ++i) {
            const int c = collator.compare(captions[one.order[i - 1]], captions[one.order[i]]);
            ASSERT_TRUE(c < 0 || (c == 0 && one.order[i - 1] < one.order[i]))
                << locale << ", " << size << " rows, position " << i;
        }
        for (unsigned threads : kThreadCounts) {
            const Sorted many = sort_rows(captions, threads);
            ASSERT_EQ(many.order, one.order) << locale << ", " << size << " rows on " << threads;
            ASSERT_EQ(many.rows, one.rows) << locale << ", " << size << " rows on " << threads;
        }
    }
}

} // namespace

TEST(ResultSortOnThreads, GivesTheOneThreadOrderInTheCLocale) {
    const test::UserLocale use("C", nullptr);
    expect_one_order_on_any_threads("C", ResultRows::kRowsPerSortThread);
}

TEST(ResultSortOnThreads, GivesTheOneThreadOrderInAnIcuLocale) {
    const std::vector<std::string> missing = test::provide_test_locales();
    for (const std::string& name : missing)
        if (name.rfind("de_DE", 0) == 0) GTEST_SKIP() << "no locale de_DE.UTF-8 here";
    // LC_COLLATE decides, LANG does not.
    const test::UserLocale use("en_US.UTF-8", "de_DE.UTF-8");
    ASSERT_EQ(collation_locale_name(), "de_DE.UTF-8");
    expect_one_order_on_any_threads("de_DE.UTF-8", ResultRows::kRowsPerCollatedSortThread);
}
