// Quillvane tests: an installation laid out in a temporary folder, and snapshots of a folder tree
// to tell exactly what a run removed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qv::test {

// The real path of a folder (the uninstaller refuses to pass through symbolic links, and the
// temporary folder itself may lie behind one).
std::string real_path(const std::string& path);

// Files of a full installation, relative to its folders (inline, so that other constants of a
// test file can be built from them during static initialization).
inline const std::vector<std::string> kProgramFiles = {"qvane", "qvane.hlp", "qvane.gid",
                                                       "readme.txt", "qvdrop"};
inline const std::vector<std::string> kStartMenuFiles = {"Quillvane V3.0.desktop", "Help.desktop",
                                                         "Read me.desktop", "Uninstall.desktop"};

// Creates the folder and puts a small file of each name into it.
void fill_folder(const std::string& folder, const std::vector<std::string>& names);

// Everything under root, by path relative to root ("a/b"), never following a link: "dir" for a
// folder, "file:<content>" for a file, "link:<target>" for a symbolic link.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& root);

// The snapshot that should remain once the entries in gone (relative paths) have been removed.
// Every entry of gone must be present in before.
Snapshot without(const Snapshot& before, const std::vector<std::string>& gone);

// Paths relative to root, each "folder/name" for the names given.
std::vector<std::string> under(const std::string& folder, const std::vector<std::string>& names);

} // namespace qv::test
