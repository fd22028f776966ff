// Quillvane tests: an installation laid out in a temporary folder, and snapshots of a folder tree
// to tell exactly what a run removed.
#include "install_fixture.h"

#include <filesystem>
#include <stdexcept>

#include "support/test_files.h"

namespace fs = std::filesystem;

namespace qv::test {

// Builds folder trees and compares them as sorted maps from relative path to kind and content. A
// test fills folders, takes a snapshot, lets the program run and compares a second snapshot with
// without(), which derives the expected tree from the first one. File contents are part of the
// values, so a changed file shows up as well as a missing or added one.
std::string real_path(const std::string& path) {
    return fs::canonical(path).string();
}

void fill_folder(const std::string& folder, const std::vector<std::string>& names) {
    fs::create_directories(folder);
    for (const std::string& name : names)
        write_file(folder + "/" + name, "content of " + name);
}

Snapshot snapshot(const std::string& root) {
    Snapshot result;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        std::string relative = it->path().lexically_relative(root).string();
        // Links are tested first because is_directory() would follow one and record its target's
        // kind.
        if (it->is_symlink())
            result[relative] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            result[relative] = "dir";
        else
            result[relative] = "file:" + read_file(it->path().string());
    }
    return result;
}

Snapshot without(const Snapshot& before, const std::vector<std::string>& gone) {
    Snapshot result = before;
    for (const std::string& path : gone) {
        // erase() returns 0 for an unknown path, so a misspelt entry, or one listed twice, throws
        // instead of weakening the comparison.
        if (result.erase(path) != 1) throw std::logic_error("not in the fixture: " + path);
    }
    return result;
}

std::vector<std::string> under(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> result;
    for (const std::string& name : names)
        result.push_back(folder + "/" + name);
    return result;
}

} // namespace qv::test
