// Quillvane: qvcat ls, one level of the main window's list.
#include <string>
#include <string_view>

#include "browser/folder_level.h"
#include "catalog/catalog_file.h"
#include "catalog/catalog_stream.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/sources.h"
#include "platform/text.h"

namespace qv::cli {

namespace {

bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// The folder names of the FOLDER operands, each with its trailing backslash.
std::vector<std::string> folder_names(const Args& folders) {
    std::vector<std::string> names;
    for (const std::string& folder : folders) {
        std::size_t start = 0;
        while (start <= folder.size()) {
            std::size_t end = folder.find_first_of("\\/", start);
            if (end == std::string::npos) end = folder.size();
            // Empty names (a doubled or leading separator) name no folder of their own.
            if (end > start) names.push_back(folder.substr(start, end - start) + '\\');
            start = end + 1;
        }
    }
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string path;
    for (const std::string& name : names)
        path += name;
    return path;
}

} // namespace

std::string drive_root(const std::string& catalog) {
    CatalogLineReader head(catalog);
    CatalogPiece first;
    if (!head.is_open() || !head.next(first)) return {};
    return std::string(first.text.substr(0, 3));
}

int read_level(const char* command, const Args& operands, ListedLevel& level) {
    if (operands.empty()) {
        level.disk_list = true;
        level.caption = "Scanned Disks:";
        level.items = find_catalog_files(".");
        sort_list_items(level.items);
        return kExitOk;
    }
    const std::string& catalog = operands.front();
    std::vector<std::string> names = folder_names(Args(operands.begin() + 1, operands.end()));
    // A path copied from the search results begins with the drive ("C:\docs"): the catalog's
    // own root is the top level.
    if (!names.empty() && names.front().size() == 3 && names.front()[1] == ':') {
        const std::string root = drive_root(catalog);
        if (root.size() == 3 && equal_folded(root, names.front())) names.erase(names.begin());
    }

    BrowsePath path;
    path.append(catalog);
    for (const std::string& name : names)
        path.append(name);
    FolderLevel folder = fill_folder_level(path);
    if (!folder.catalog_read) {
        complain(command, "cannot open catalog '%s'", shown(catalog).c_str());
        return kExitFailed;
    }
    level.caption = std::move(folder.folder_path);
    level.items = std::move(folder.entries);
    sort_list_items(level.items);
    if (!level.items.empty() || names.empty()) return kExitOk;

    // An empty list is an empty folder only when the level above holds that folder; otherwise
    // the path names nothing the catalog holds.
    const std::string wanted = names.back();
    path.remove_last();
    const FolderLevel above = fill_folder_level(path);
    bool is_file = false;
    for (const std::string& entry : above.entries) {
        if (equal_folded(entry, wanted)) return kExitOk;
        if (equal_folded(entry, std::string_view(wanted).substr(0, wanted.size() - 1)))
            is_file = true;
    }
    std::string shown_path = joined(names);
    if (is_file) shown_path.pop_back();
    complain(command, is_file ? "'%s' in %s is a file, not a folder" : "no folder '%s' in %s",
             shown(shown_path).c_str(), shown(catalog).c_str());
    return kExitFailed;
}

// qvcat ls [-v] [CATALOG [FOLDER...]]: the level's items in the list's order, one a line. The
// caption of the level goes to standard error when that is a terminal, or with -v.
int cmd_ls(const Args& args) {
    bool verbose = false;
    Args operands;
    if (!parse_options("ls", args, {{"-v", &verbose}, {"--verbose", &verbose}}, operands))
        return usage(kLsSynopsis);
    ListedLevel level;
    if (const int status = read_level("ls", operands, level); status != kExitOk) return status;
    if (verbose || err().terminal()) {
        err().line(level.caption);
        err().finish();
    }
    for (const std::string& item : level.items)
        out().line(item);
    return out().finish() ? kExitOk : kExitFailed;
}

} // namespace qv::cli
