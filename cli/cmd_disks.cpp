// Quillvane: qvcat rename and qvcat remove: "&Rename Disk" and "Remove Disk" of the main window.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "catalog/catalog_file.h"
#include "cli/commands.h"
#include "cli/output.h"

namespace qv::cli {

namespace {

// Whether the disk list shows the name: the window renames and removes only its items.
bool listed(const std::string& name) {
    const std::vector<std::string> catalogs = find_catalog_files(".");
    return std::find(catalogs.begin(), catalogs.end(), name) != catalogs.end();
}

} // namespace

// qvcat rename OLD NEW: renames the catalog OLD of the current directory to NEW, exactly as
// typed (no extension added; a relative name is relative to the current directory), never
// over an existing file.
int cmd_rename(const Args& args) {
    Args operands;
    if (!parse_options("rename", args, {}, operands) || operands.size() != 2)
        return usage(kRenameSynopsis);
    const std::string& from = operands[0];
    const std::string& to = operands[1];
    if (!listed(from)) {
        complain("rename", "no catalog '%s' in the current directory", shown(from).c_str());
        return kExitFailed;
    }
    if (from == to) return kExitOk; // the name stays as it is: nothing to rename
    if (!rename_catalog_file(from, to)) {
        const int error = errno;
        complain("rename", "cannot rename '%s' to '%s': %s", shown(from).c_str(), shown(to).c_str(),
                 std::strerror(error));
        return kExitFailed;
    }
    if (!has_catalog_extension(to))
        complain("rename", "'%s' does not end in %.*s: it is no longer listed as a catalog",
                 shown(to).c_str(), int(kCatalogExtension.size()), kCatalogExtension.data());
    return kExitOk;
}

// qvcat remove CATALOG...: deletes each catalog of the current directory, without asking, as
// "Remove Disk" does. A folder named like a catalog is never removed.
int cmd_remove(const Args& args) {
    Args operands;
    if (!parse_options("remove", args, {}, operands) || operands.empty())
        return usage(kRemoveSynopsis);
    int status = kExitOk;
    for (const std::string& name : operands) {
        struct stat st;
        if (!listed(name)) {
            complain("remove", "no catalog '%s' in the current directory", shown(name).c_str());
            status = kExitFailed;
        } else if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            complain("remove", "'%s' is a folder, not a catalog: nothing removed",
                     shown(name).c_str());
            status = kExitFailed;
        } else if (!remove_catalog_file(name)) {
            const int error = errno;
            complain("remove", "cannot remove '%s': %s", shown(name).c_str(), std::strerror(error));
            status = kExitFailed;
        }
    }
    return status;
}

} // namespace qv::cli
