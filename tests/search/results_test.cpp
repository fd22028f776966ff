// Quillvane tests: the result rows, their caption order and their export lines.
#include <QLocale>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "platform/text.h"
#include "search/caption_order.h"
#include "search/results.h"

using namespace qv;

namespace {

// Restores the default locale however a test ends.
struct DefaultLocale {
    explicit DefaultLocale(const char* name) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    ~DefaultLocale() { QLocale::setDefault(QLocale::system()); }
};

std::vector<std::string> random_captions(std::mt19937& rng, std::size_t n) {
    static const std::vector<std::string> atoms = {"a",
                                                   "A",
                                                   "b",
                                                   "B",
                                                   "z",
                                                   "Z",
                                                   "e",
                                                   "E",
                                                   "\xc3\xa9",
                                                   "\xc3\x89",
                                                   "\xc3\x9f",
                                                   "i",
                                                   "I",
                                                   "\xc4\xb1",
                                                   "\xc4\xb0",
                                                   "_",
                                                   "-",
                                                   ".",
                                                   "\\",
                                                   " ",
                                                   "1",
                                                   "2",
                                                   "10",
                                                   "~",
                                                   "\xff",
                                                   "\x01",
                                                   "\xc3\xa5",
                                                   "\xc3\x85",
                                                   "\xe4\xb8\xad",
                                                   "\xf0\x9f\x98\x80",
                                                   "\xee\x80\x80",
                                                   "TXT",
                                                   "txt"};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) {
        std::string s;
        for (std::size_t k = rng() % 6; k > 0; --k)
            s += atoms[rng() % atoms.size()];
        out.push_back(s);
        if (rng() % 4 == 0) out.push_back(s); // equal captions must end up side by side
    }
    return out;
}

} // namespace

TEST(ResultRows, KeepsColumnsPerRowAndDiskTextsPerCatalog) {
    ResultRows rows;
    rows.begin_disk("MYDISK(c)");
    rows.add("A.TXT", "C:\\DOCS");
    rows.add("SUB\\", "C:\\DOCS");
    rows.begin_disk("OTHER(d)", "OTHER(d).QVL");
    rows.add("Unknown", std::string_view()); // no storage behind it, as split_hit gives it
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.name(1), "SUB\\");
    EXPECT_EQ(rows.path(1), "C:\\DOCS");
    EXPECT_EQ(rows.disk(1), "MYDISK(c)");
    EXPECT_EQ(rows.disk(2), "OTHER(d)");
    EXPECT_EQ(rows.path(2), "");
    EXPECT_EQ(rows.catalog_file(0), "MYDISK(c).qvl"); // none given: the disk text's file
    EXPECT_EQ(rows.catalog_file(2), "OTHER(d).QVL");
    EXPECT_EQ(rows.text_bytes(), 9u + 8u + (5u + 7u) + (4u + 7u) + 7u); // disks once, then the rows
    rows.clear();
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(rows.text_bytes(), 0u);
}

TEST(ResultRows, SortsExactlyAsLocaleCompareInEveryLocale) {
    for (const char* locale : {"C", "en_US", "de_DE", "sv_SE", "tr_TR", "ja_JP"}) {
        DefaultLocale use(locale);
        std::mt19937 rng(3);
        std::vector<std::string> captions = random_captions(rng, 3000);
        ResultRows rows;
        rows.begin_disk("D(c)");
        for (std::size_t i = 0; i < captions.size(); ++i)
            rows.add(captions[i], std::to_string(i));
        const std::vector<std::uint32_t> order = rows.sort_by_caption();

        std::vector<std::size_t> expected(captions.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
            return locale_compare(captions[a], captions[b]) < 0;
        });
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(order[i], expected[i]) << locale << " position " << i;
            ASSERT_EQ(rows.name(i), captions[expected[i]]);
            ASSERT_EQ(rows.path(i), std::to_string(expected[i])); // columns move with the row
        }
        const CaptionCollator collator;
        for (std::size_t i = 0; i + 1 < captions.size(); ++i) {
            const int expect = locale_compare(captions[i], captions[i + 1]);
            const int got = collator.compare(captions[i], captions[i + 1]);
            ASSERT_EQ((expect > 0) - (expect < 0), (got > 0) - (got < 0)) << locale;
        }
    }
}

TEST(ExportLine, TheFourShapesAndTheirPrinterForms) {
    ResultRows rows;
    rows.begin_disk("MYDISK(c)");
    rows.add("A.TXT", "C:\\DOCS");
    rows.add("SUB\\", "C:\\DOCS");
    rows.add("A.TXT", "C:");
    struct Case {
        bool full_path, add_disk;
        const char* file_line;
        const char* printer_line;
    };
    const Case cases[] = {
        {false, false, "A.TXT", "A.TXT"},
        {true, false, "C:\\DOCS\\A.TXT", "C:\\DOCS\\A.TXT"},
        {false, true, "A.TXT  {MYDISK(c)}", "A.TXT  [MYDISK(c)]"},
        {true, true, "C:\\DOCS\\A.TXT  {MYDISK(c)}", "C:\\DOCS\\A.TXT  [MYDISK(c)]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(export_line(rows, 0, c.full_path, c.add_disk, ExportTarget::FileOrClipboard),
                  c.file_line);
        EXPECT_EQ(export_line(rows, 0, c.full_path, c.add_disk, ExportTarget::Printer),
                  c.printer_line);
    }
    EXPECT_EQ(export_line(rows, 1, true, false, ExportTarget::FileOrClipboard), "C:\\DOCS\\SUB\\");
    EXPECT_EQ(export_line(rows, 2, true, false, ExportTarget::FileOrClipboard), "C:\\A.TXT");
    EXPECT_EQ(export_lines(rows, false, false, ExportTarget::Printer),
              (std::vector<std::string>{"A.TXT", "SUB\\", "A.TXT"}));
}

TEST(SearchCountCaption, NoneOneAndMany) {
    EXPECT_EQ(search_count_caption(0), "Search results: No matches found");
    EXPECT_EQ(search_count_caption(1), "Search results: One match found");
    EXPECT_EQ(search_count_caption(7), "Search results: 7 matches found");
    EXPECT_EQ(search_count_caption(1000000), "Search results: 1000000 matches found");
}
