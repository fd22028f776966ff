// Quillvane tests: the result rows, their caption order and their export lines.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "search/results.h"
#include "support/locales.h"

using namespace qv;

// Works on plain ResultRows and the text functions that read them, with no window involved. A disk
// given to begin_disk covers the rows added after it, so the disk comes before its rows.
// sort_by_caption reorders the rows in place and returns, for each new position, the index the row
// had before, which lets a test trace a sorted row back to its add call. The export and caption
// checks compare whole strings, so spacing and brackets count as part of the result.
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
    // The sum is 47. "MYDISK(c)" counts once although two rows show it, and the catalog file name
    // passed for the second disk adds nothing.
    EXPECT_EQ(rows.text_bytes(), 9u + 8u + (5u + 7u) + (4u + 7u) + 7u); // disks once, then the rows
    rows.clear();
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(rows.text_bytes(), 0u);
}

TEST(ResultRows, RowWithoutTextAfterAFullTextBlock) {
    // The text blocks hold 1 MiB: eight rows of two full columns and one of 16 bytes fill the
    // first exactly; the empty row after it once pointed past the last block.
    ResultRows rows;
    // Eight rows of twice 65535 bytes give 1048560; the 10 + 6 bytes of the next row bring that to
    // 1048576, exactly 1 MiB. A change to either length would miss the block's edge.
    const std::string column(65535, 'x');
    for (int i = 0; i < 8; ++i)
        rows.add(column, column);
    rows.add("0123456789", "ABCDEF");
    rows.add("", "");
    ASSERT_EQ(rows.text_bytes(), std::size_t{1} << 20);
    EXPECT_EQ(rows.name(9), "");
    EXPECT_EQ(rows.path(9), "");
    EXPECT_EQ(rows.name(8), "0123456789");
    // The sort has to read the empty caption as well, and puts it before the others: row 9 becomes
    // row 0.
    rows.sort_by_caption();
    EXPECT_EQ(rows.name(0), "");
}

TEST(ResultRows, SortsCaptionsAsTheCollationOfLcCollateGives) {
    // A missing locale fails the test here, before its absence could show up as a wrong order.
    ASSERT_EQ(qv::test::provide_test_locales(), std::vector<std::string>{});
    const std::vector<std::string>& captions = qv::test::kOrderCaptions;
    for (const qv::test::LocaleOrder& row : qv::test::kCaptionOrders) {
        qv::test::UserLocale use(row.lang, row.lc_collate, row.lc_all, row.lc_messages);
        // Every caption twice, from two disks: equal captions stand together in the order
        // they came, their columns moving with them.
        ResultRows rows;
        for (const char* disk : {"ONE(c)", "TWO(d)"}) {
            rows.begin_disk(disk);
            for (std::size_t i = 0; i < captions.size(); ++i)
                rows.add(captions[i], "C:\\" + std::to_string(i));
        }
        const std::vector<std::uint32_t> order = rows.sort_by_caption();
        // The sizes must agree before the loop below indexes the rows by the expected order.
        ASSERT_EQ(rows.size(), 2 * row.order.size());
        for (std::size_t k = 0; k < row.order.size(); ++k) {
            // The caption's index in the input is also the number in its path, so it shows whether
            // the path moved with the name. This needs the captions to be distinct.
            const std::size_t at = std::size_t(
                std::find(captions.begin(), captions.end(), row.order[k]) - captions.begin());
            for (std::size_t copy = 0; copy < 2; ++copy) {
                const std::size_t i = 2 * k + copy;
                EXPECT_EQ(rows.name(i), row.order[k]) << describe(row) << " position " << i;
                EXPECT_EQ(rows.path(i), "C:\\" + std::to_string(at)) << describe(row);
                EXPECT_EQ(rows.disk(i), copy == 0 ? "ONE(c)" : "TWO(d)") << describe(row);
                // The second disk's rows were added after all of the first's, so with N captions,
                // caption 2 was row 2 on the first disk and row N + 2 on the second.
                EXPECT_EQ(order[i], copy * captions.size() + at) << describe(row);
            }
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
    // A folder's name brings its own closing backslash, which stays at the end of the joined path.
    EXPECT_EQ(export_line(rows, 1, true, false, ExportTarget::FileOrClipboard), "C:\\DOCS\\SUB\\");
    // The root is held as "C:" without a backslash, so the join supplies the one between path and
    // name.
    EXPECT_EQ(export_line(rows, 2, true, false, ExportTarget::FileOrClipboard), "C:\\A.TXT");
    EXPECT_EQ(export_lines(rows, false, false, ExportTarget::Printer),
              (std::vector<std::string>{"A.TXT", "SUB\\", "A.TXT"}));
}

TEST(SearchCountCaption, NoneOneAndMany) {
    EXPECT_EQ(search_count_caption(0), "Search results: No matches found");
    EXPECT_EQ(search_count_caption(1), "Search results: One match found");
    // From two upwards the number is written in plain digits, without group separators even for a
    // million.
    EXPECT_EQ(search_count_caption(7), "Search results: 7 matches found");
    EXPECT_EQ(search_count_caption(1000000), "Search results: 1000000 matches found");
}
