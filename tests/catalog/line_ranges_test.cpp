// Quillvane tests: the cut of a file into ranges that begin at line starts.
#include "catalog/line_ranges.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/test_files.h"

namespace qv {
namespace {

TEST(SplitAtLineStarts, RangesJoinUpAndBeginAtLineStarts) {
    struct Case {
        const char* bytes;
        std::uint64_t piece;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    };
    const Case cases[] = {
        {"", 4, {}},
        {"ab\ncd\nef\n", 100, {{0, 9}}},
        {"ab\ncd\nef\n", 3, {{0, 3}, {3, 6}, {6, 9}}}, // a cut just after "\n" stays there
        {"ab\ncd\nef\n", 2, {{0, 3}, {3, 6}, {6, 9}}}, // else it moves on to the next line
        {"abcdefgh\nx", 2, {{0, 9}, {9, 10}}},         // a long line stays whole
        {"abcdefghij", 3, {{0, 10}}},                  // no line end at all
        {"\n\n\n\n", 1, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
    };
    test::TempDir dir("qvranges");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        test::write_file(dir / "f", c.bytes);
        const int fd = ::open((dir / "f").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
        for (const FileRange& r : split_at_line_starts(fd, std::string(c.bytes).size(), c.piece))
            got.emplace_back(r.begin, r.end);
        ::close(fd);
        EXPECT_EQ(got, c.ranges);
    }
}

} // namespace
} // namespace qv
