// Quillvane tests: the folder-level fill read in parts on worker threads gives exactly the
// entries of one read.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "browser/folder_level.h"
#include "support/random_catalog.h"
#include "support/test_files.h"

namespace qv {
namespace {

// Writes ten random catalogs in turn to a temporary file and asks scan_level_entries for several
// folder levels of each. The answer of one worker is the reference; every mix of worker count,
// part size and block size must then return an equal vector. Nothing is sorted before the
// comparison, so entries out of order, lost or doubled where parts meet fail the test.
TEST(FolderLevelInParts, ManyThreadsGiveExactlyTheEntriesOfOne) {
    struct Level {
        const char* folder_path;
        std::size_t level;
    };
    // Folder text and level are separate arguments, so pairs that do not fit each other, such as
    // "C:\" with level 4, are asked as well.
    const Level levels[] = {{"C:\\", 1}, {"c:\\docs\\", 2}, {"C:\\Docs\\A\\", 3}, {"C:\\b\\r\\", 3},
                            {"C:\\", 4}, {"", 0},           {"C:\\Setup\\", 3}};
    // A fixed seed gives the same numbers on each run, so a failing round can be repeated.
    std::mt19937 rng(2020);
    test::TempDir dir("qvlevel");
    for (int round = 0; round < 10; ++round) {
        const std::string path = dir / "L(c).qvl";
        test::write_file(path, test::random_catalog(rng, rng() % 4000));
        for (const Level& l : levels) {
            std::vector<std::string> want;
            ASSERT_TRUE(scan_level_entries(path, l.folder_path, l.level, want, 0, 1));
            for (unsigned workers : {2u, 5u})
                for (std::uint64_t part : {1u, 300u, 4096u})
                    for (std::size_t block : {64u, 1000u, 0u}) {
                        SCOPED_TRACE(std::string(l.folder_path) + " level " +
                                     std::to_string(l.level) + ", round " + std::to_string(round) +
                                     ", workers " + std::to_string(workers) + ", part " +
                                     std::to_string(part) + ", block " + std::to_string(block));
                        std::vector<std::string> got;
                        ASSERT_TRUE(scan_level_entries(path, l.folder_path, l.level, got, block,
                                                       workers, part));
                        EXPECT_EQ(got, want);
                    }
        }
    }
}

} // namespace
} // namespace qv
