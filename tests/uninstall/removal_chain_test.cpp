// Quillvane tests: the removal chain's handling of the folder values: how a value names its
// folder, and that nothing is ever reached through a symbolic link or outside the two folders.
#include "uninstall/removal_chain.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "install_fixture.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using namespace qv::test;

namespace {

// The installation lies at root/prog and root/menu; a case may move things about first.
struct ChainCase {
    const char* name;
    const char* programdir; // "{root}" stands for the fixture's folder
    const char* startmenudir;
    std::function<void(const std::string& root)> arrange;
    int failed_step;               // 0: all ten steps succeeded
    std::vector<std::string> gone; // relative to root
};

void PrintTo(const ChainCase& c, std::ostream* out) {
    *out << c.name;
}

std::string expand(std::string value, const std::string& root) {
    if (auto at = value.find("{root}"); at != std::string::npos) value.replace(at, 6, root);
    return value;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> kProgramGone =
    under("prog", kProgramFiles) + std::vector<std::string>{"prog"};
const std::vector<std::string> kMenuGone =
    under("menu", kStartMenuFiles) + std::vector<std::string>{"menu"};

const ChainCase kCases[] = {
    {"TrailingAndDoubledSlashesNameTheSameFolders", "{root}//prog/", "{root}/menu//", nullptr, 0,
     kProgramGone + kMenuGone},
    // Resolved against the current folder, a relative value would hit the installation itself.
    {"RelativeProgramdirFailsBeforeAnythingIsDeleted", "prog", "{root}/menu", nullptr, 1, {}},
    {"RootFolderIsNeverAProgramFolder", "/", "{root}/menu", nullptr, 1, {}},
    {"LinkOnTheWayToTheProgramFolderIsNotFollowed",
     "{root}/via/prog",
     "{root}/menu",
     [](const std::string& root) {
         fs::create_directory(root + "/real");
         fs::rename(root + "/prog", root + "/real/prog");
         fs::create_directory_symlink("real", root + "/via");
     },
     1,
     {}},
    {"LinkInPlaceOfTheStartMenuFolderStopsTheChainThere", "{root}/prog", "{root}/menu",
     [](const std::string& root) {
         fs::rename(root + "/menu", root + "/elsewhere");
         fs::create_directory_symlink("elsewhere", root + "/menu");
     },
     6, kProgramGone},
    {"ProgramFileThatIsALinkIsRemovedAsALinkOnly", "{root}/prog", "{root}/menu",
     [](const std::string& root) {
         write_file(root + "/outside.txt", "kept");
         fs::remove(root + "/prog/qvane");
         fs::create_symlink("../outside.txt", root + "/prog/qvane");
     },
     0, kProgramGone + kMenuGone},
    {"FolderInPlaceOfAFileIsNotEmptied", "{root}/prog", "{root}/menu",
     [](const std::string& root) {
         fs::remove(root + "/prog/readme.txt");
         fill_folder(root + "/prog/readme.txt", {"inner"});
     },
     3, under("prog", {"qvane", "qvane.hlp", "qvane.gid"})},
};

class RemovalChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(RemovalChain, RemovesExactlyWhatTheFolderValuesName) {
    const ChainCase& c = GetParam();
    TempDir temp("qvdrop-chain");
    std::string root = real_path(temp.path());
    fill_folder(root + "/prog", kProgramFiles);
    fill_folder(root + "/menu", kStartMenuFiles);
    if (c.arrange) c.arrange(root);
    Snapshot before = snapshot(root);

    ChangeDir in_root(root);
    qv::RemovalResult result =
        qv::run_removal_chain(expand(c.programdir, root), expand(c.startmenudir, root));

    EXPECT_EQ(result.failed_step, c.failed_step);
    EXPECT_EQ(snapshot(root), without(before, c.gone));
}

INSTANTIATE_TEST_SUITE_P(Values, RemovalChain, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
