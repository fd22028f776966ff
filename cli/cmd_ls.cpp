// Quillvane: qvcat ls, one folder level of a catalog as the main window lists it.
#include <cstdio>
#include <string>

#include "browser/folder_level.h"
#include "cli/commands.h"

namespace qv::cli {

// qvcat ls CATALOG [FOLDER...]: the browse path is the catalog file (relative to the current
// directory, the catalog directory) followed by the folders, each a name as a level lists it;
// a missing trailing backslash is supplied, since only containers can be opened. Prints the
// level's entries in the list's order, one a line; the folder path goes to stderr with -v.
// Exit code 1 when the catalog cannot be opened, 2 on a usage error.
int cmd_ls(const Args& args) {
    bool verbose = false;
    BrowsePath path;
    for (const std::string& arg : args) {
        if (arg == "-v" && path.empty()) {
            verbose = true;
            continue;
        }
        if (path.empty()) {
            path.append(arg);
        } else {
            std::string folder = arg;
            if (!is_folder_item(folder)) folder += '\\';
            path.append(std::move(folder));
        }
    }
    if (path.empty()) {
        std::fputs("usage: qvcat ls [-v] CATALOG [FOLDER...]\n", stderr);
        return 2;
    }
    FolderLevel level = fill_folder_level(path);
    if (!level.catalog_read) {
        std::fprintf(stderr, "qvcat: cannot open catalog '%s'\n", path.first()->name.c_str());
        return 1;
    }
    if (verbose) std::fprintf(stderr, "%s\n", level.folder_path.c_str());
    sort_list_items(level.entries);
    for (const std::string& entry : level.entries) {
        std::fwrite(entry.data(), 1, entry.size(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace qv::cli
