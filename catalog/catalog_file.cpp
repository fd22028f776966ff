// Quillvane: catalog file names, line levels, discovery and whole-file operations.
#include "catalog/catalog_file.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace qv {

std::string catalog_file_name(std::string_view label, std::uint32_t serial, char drive_letter) {
    std::string name;
    if (label.empty()) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(serial));
        name = digits;
    } else {
        name = label;
    }
    name += '(';
    name += drive_letter;
    name += ").qvl";
    return name;
}

int line_level(std::string_view line) {
    int level = 0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if (line[i] == '\\') ++level;
    return level;
}

static char fold_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool has_catalog_extension(std::string_view name) {
    if (name.size() < kCatalogExtension.size()) return false;
    std::string_view tail = name.substr(name.size() - kCatalogExtension.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (fold_ascii(tail[i]) != kCatalogExtension[i]) return false;
    return true;
}

std::vector<std::string> find_catalog_files(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (has_catalog_extension(name)) names.emplace_back(name);
    }
    closedir(dir);
    return names;
}

bool remove_catalog_file(const std::string& name) {
    // unlink() refuses directories, which is exactly the rule: only files are deleted.
    return !name.empty() && ::unlink(name.c_str()) == 0;
}

bool rename_catalog_file(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return false;
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: link() also refuses an existing target.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) return false;
    // Neither (FAT through FUSE, some network file systems): a plain rename, once the new name
    // is seen to be free. Only another program creating that name in between could be lost.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace qv
