// Quillvane tests: the scan with workers reading ahead writes exactly the catalog of the scan
// on one thread, and shows and pumps exactly as it does.
#include "scan/read_ahead.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "archive/progress.h"
#include "scan/scan_support.h"
#include "scan/walker.h"
#include "support/test_files.h"

using namespace qv;
using qv::test::TempDir;
namespace fs = std::filesystem;

namespace {

// The Scan Archives box switched on and off by a fixed pattern, asked anew for every item, and
// Look Inside Compressed switched every few items.
class SwitchingProgress : public ScanProgress {
  public:
    explicit SwitchingProgress(unsigned seed) : rng_(seed) {}
    void show_path(std::string_view path) override { log += "show " + std::string(path) + "\n"; }
    void pump() override { ++pumps; }
    bool scan_archives() const override {
        ++asked_;
        return rng_() % 5 != 0;
    }
    bool look_inside_compressed() const override { return asked_ / 7 % 2 == 1; }

    std::string log;
    long pumps = 0;

  private:
    mutable std::mt19937 rng_;
    mutable unsigned asked_ = 0;
};

struct Scan {
    std::string catalog, progress;
    long pumps;
};

Scan scan(const std::string& root, const char* threads, unsigned seed, const char* mode = "all") {
    ::setenv("QV_THREADS", threads, 1);
    ::setenv("QV_SCAN_READ_AHEAD", mode, 1);
    SwitchingProgress progress(seed);
    CatalogWriter out;
    {
        ScanProgressScope scope(&progress);
        WalkFolder(test::one_drive('c', root), out, "c:\\");
    }
    ::unsetenv("QV_THREADS");
    ::unsetenv("QV_SCAN_READ_AHEAD");
    return {out.bytes(), progress.log, progress.pumps};
}

// Every archive fixture, found once.
std::vector<fs::path> archive_fixtures() {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(test::fixture("archive")))
        if (e.is_regular_file() && e.path().extension() != ".sh") found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
}

// A ustar archive of count empty members with long names, as tar writes one: a 512-byte
// header per member (name, mode, sizes and times in octal, the checksum, "ustar" and "00"),
// then two zero blocks.
std::string many_member_tar(int count) {
    std::string tar;
    for (int i = 0; i < count; ++i) {
        char h[512] = {};
        std::snprintf(h, 100, "members/member-with-a-long-name-%d", i);
        std::memcpy(h + 100, "0000644", 8);
        std::memcpy(h + 108, "0000000", 8);
        std::memcpy(h + 116, "0000000", 8);
        std::memcpy(h + 124, "00000000000", 12);
        std::memcpy(h + 136, "14712345670", 12);
        h[156] = '0';
        std::memcpy(h + 257, "ustar", 6);
        std::memcpy(h + 263, "00", 2);
        std::memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h)
            sum += c;
        std::snprintf(h + 148, 8, "%06o", sum);
        tar.append(h, sizeof h);
    }
    tar.append(1024, '\0');
    return tar;
}

// A random tree: folders a few levels deep with files, copies of the archive fixtures under
// their names and others, empty and broken archives, names that only the wide form holds,
// links and FIFOs named like archives, and one archive whose listing is larger than what a
// worker keeps.
void make_tree(const std::string& root, std::mt19937& rng, const std::vector<fs::path>& archives) {
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    static const char* const kExts[] = {".zip", ".tar", ".gz",  ".lzh", ".arj", ".rar",
                                        ".txt", ".ZIP", ".r00", ".a01", ".cab", ""};
    std::vector<std::string> folders = {root};
    for (int i = 0; i < 40; ++i) {
        const std::string parent = folders[pick(folders.size())];
        const std::string dir = parent + "/d" + std::to_string(i) + (pick(4) == 0 ? " x" : "");
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        folders.push_back(dir);
    }
    for (int i = 0; i < 300; ++i) {
        const std::string dir = folders[pick(folders.size())];
        const std::string stem = dir + "/f" + std::to_string(i);
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3: { // a real archive, under its own name or another
            const fs::path& a = archives[pick(archives.size())];
            const std::string name =
                pick(2) ? stem + "_" + a.filename().string() : stem + kExts[pick(std::size(kExts))];
            fs::copy_file(a, name);
            break;
        }
        case 4: // an empty or broken archive
            test::write_file(stem + kExts[pick(6)], pick(2) ? "" : "PK\x03\x04garbage");
            break;
        case 5:
            if (pick(2))
                ASSERT_EQ(::mkfifo((stem + ".zip").c_str(), 0644), 0);
            else
                ASSERT_EQ(::symlink(archives[0].c_str(), (stem + ".tar").c_str()), 0);
            break;
        case 6: // a name the catalog cannot hold
            test::write_file(dir + "/back\\slash" + std::to_string(i) + ".zip", "");
            break;
        default:
            test::write_file(stem + kExts[pick(std::size(kExts))], "text");
        }
    }
    // More lines than a worker keeps for one archive: the walk lists it itself.
    test::write_file(folders[pick(folders.size())] + "/big.tar", many_member_tar(1500));
}

} // namespace

TEST(ScanReadAhead, ManyThreadsWriteExactlyTheCatalogOfOne) {
    const std::vector<fs::path> archives = archive_fixtures();
    ASSERT_FALSE(archives.empty());
    std::mt19937 rng(20);
    for (int round = 0; round < 3; ++round) {
        TempDir dir("qvreadahead");
        const std::string root = dir / "disk";
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        make_tree(root, rng, archives);
        for (unsigned seed : {1u, 2u}) {
            const Scan one = scan(root, "1", seed);
            ASSERT_GT(one.catalog.size(), 10000u);
            // "all": every item handed out is read by a worker; "on": the walk takes over what
            // no worker has begun, so both kinds of item stand side by side.
            for (const char* mode : {"all", "on"})
                for (const char* threads : {"2", "8"}) {
                    SCOPED_TRACE("round " + std::to_string(round) + ", threads " + threads +
                                 ", seed " + std::to_string(seed) + ", " + mode);
                    const Scan many = scan(root, threads, seed, mode);
                    EXPECT_EQ(many.catalog, one.catalog);
                    EXPECT_EQ(many.progress, one.progress);
                    // "on" may pump more while it waits at the end of a folder for a worker.
                    if (std::string_view(mode) == "all")
                        EXPECT_EQ(many.pumps, one.pumps);
                    else
                        EXPECT_GE(many.pumps, one.pumps);
                }
        }
    }
}

namespace {

// A deep tree of many folders, as workers reading folders ahead meet it: folders several levels
// down, empty ones, names the catalog cannot hold (nothing is walked below them), links to
// folders, a few archives, and the catalog being written in one of the folders (its temporary
// file there, its final name listed in its place).
struct DeepTree {
    std::vector<std::string> folders;
    OwnCatalog own;
};

DeepTree make_deep_tree(const std::string& root, std::mt19937& rng,
                        const std::vector<fs::path>& archives) {
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    DeepTree tree;
    tree.folders = {root};
    std::vector<int> depth = {0};
    for (int i = 0; i < 400; ++i) {
        std::size_t at = pick(tree.folders.size());
        while (depth[at] >= 9)
            at = pick(tree.folders.size());
        std::string dir = tree.folders[at] + "/";
        dir += pick(12) == 0 ? "wide\\name" + std::to_string(i) : "Sub " + std::to_string(i);
        EXPECT_EQ(::mkdir(dir.c_str(), 0755), 0) << dir;
        tree.folders.push_back(dir);
        depth.push_back(depth[at] + 1);
    }
    for (int i = 0; i < 600; ++i) {
        const std::string& dir = tree.folders[pick(tree.folders.size())];
        const std::string stem = dir + "/file" + std::to_string(i);
        if (pick(15) == 0)
            fs::copy_file(archives[pick(archives.size())], stem + ".zip");
        else if (pick(20) == 0)
            EXPECT_EQ(
                ::symlink(tree.folders[pick(tree.folders.size())].c_str(), (stem + ".dir").c_str()),
                0);
        else
            test::write_file(stem + ".txt", "");
    }
    std::string home = root;
    while (home == root || home.find('\\') != std::string::npos)
        home = tree.folders[pick(tree.folders.size())];
    struct stat st {};
    EXPECT_EQ(::stat(home.c_str(), &st), 0);
    // The final name sorts after the folders and the temporary one before them.
    tree.own = {st.st_dev, st.st_ino, "WORK(c).qvl", ".qvscan-Ab12Cd"};
    test::write_file(home + "/" + tree.own.temp_name, "being written");
    return tree;
}

Scan scan_own(const std::string& root, const char* threads, const OwnCatalog& own,
              const char* mode) {
    ::setenv("QV_THREADS", threads, 1);
    ::setenv("QV_SCAN_READ_AHEAD", mode, 1);
    SwitchingProgress progress(7);
    CatalogWriter out;
    {
        ScanProgressScope scope(&progress);
        WalkFolder(test::one_drive('c', root), out, "c:\\", &own);
    }
    ::unsetenv("QV_THREADS");
    ::unsetenv("QV_SCAN_READ_AHEAD");
    return {out.bytes(), progress.log, progress.pumps};
}

} // namespace

TEST(FolderPrefetch, DeepTreesGiveTheCatalogOfOneThread) {
    const std::vector<fs::path> archives = archive_fixtures();
    std::mt19937 rng(41);
    for (int round = 0; round < 2; ++round) {
        TempDir dir("qvprefetch");
        const std::string root = dir / "disk";
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        const DeepTree tree = make_deep_tree(root, rng, archives);
        const Scan one = scan_own(root, "1", tree.own, "off");
        ASSERT_NE(one.catalog.find("\\WORK(c).qvl"), std::string::npos);
        ASSERT_EQ(one.catalog.find(".qvscan-"), std::string::npos);
        for (const char* mode : {"all", "on"})
            for (const char* threads : {"2", "5", "16"}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", threads " + threads + ", " +
                             mode);
                const Scan many = scan_own(root, threads, tree.own, mode);
                EXPECT_EQ(many.catalog, one.catalog);
                EXPECT_EQ(many.progress, one.progress);
                if (std::string_view(mode) == "all") {
                    EXPECT_EQ(many.pumps, one.pumps);
                }
            }
    }
}

// With few descriptors free (none read ahead then, or fewer workers), and workers that cannot
// open a folder leaving it to the walk, the catalog is still the whole one.
TEST(FolderPrefetch, FewFreeDescriptorsStillGiveTheWholeCatalog) {
    const std::vector<fs::path> archives = archive_fixtures();
    std::mt19937 rng(43);
    TempDir dir("qvprefetchfd");
    const std::string root = dir / "disk";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    const DeepTree tree = make_deep_tree(root, rng, archives);
    const Scan one = scan_own(root, "1", tree.own, "off");

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::size_t in_use = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++in_use;
    }
    for (std::size_t spare : {4u, 16u, 70u, 100u}) {
        SCOPED_TRACE("spare descriptors " + std::to_string(spare));
        rlimit low = saved;
        low.rlim_cur = in_use + spare;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        const Scan many = scan_own(root, "8", tree.own, "all");
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        EXPECT_EQ(many.catalog, one.catalog);
    }
}
