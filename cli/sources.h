// Quillvane: what qvcat's commands read: one level of the main window's list, and the hits of
// a search, through the same core the windows use.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"
#include "search/matcher.h"
#include "search/results.h"

namespace qv::cli {

// One level of the main window's list.
struct ListedLevel {
    bool disk_list = false;         // the level of the catalogs themselves
    std::string caption;            // the caption of Label1: "Scanned Disks:" or the folder path
    std::vector<std::string> items; // in the list's order
};

// The level that the operands of `qvcat ls` name: none is the disk list; otherwise a catalog
// file of the current directory, then folders. A FOLDER operand is one folder name or a path of
// several, separated by backslashes or slashes (`usr\share\doc\`, `usr/share/doc`), trailing
// separator optional; a path may begin with the catalog's drive root (`C:\usr\`, as the search
// results' Path column shows it). Returns an exit code: kExitOk with the level filled in, or
// kExitFailed after a message on standard error when the catalog cannot be opened or holds no
// such folder.
int read_level(const char* command, const Args& operands, ListedLevel& level);

// The drive root of a catalog: the first three characters of its first line (empty when the
// catalog cannot be read or is empty).
std::string drive_root(const std::string& catalog);

// A search as the Search dialog runs it: the query as typed, and "Hide Directories".
struct SearchRequest {
    std::string query;
    bool hide_directories = true;
    MatchEngine engine = MatchEngine::Fast;
};

// Runs the search over every catalog of the current directory and sorts the rows as the results
// window sorts them (sort_seconds, when given, gets the time the sort took). Returns false when
// there is no catalog to search.
bool run_search(const SearchRequest& request, ResultRows& rows, double* sort_seconds = nullptr);

// The query of a search's operands: the words joined by single spaces, exactly as typed into the
// Search dialog.
std::string query_of(const Args& words);

} // namespace qv::cli
