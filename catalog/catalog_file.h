// Quillvane: catalog file names, line levels, discovery and whole-file operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The extension every catalog file carries; discovery matches it without regard to ASCII case.
inline constexpr std::string_view kCatalogExtension = ".qvl";

// The name a scan gives the catalog of one disk: the label (or, when it is empty, the serial
// as an unsigned decimal number), "(", the drive letter, ").qvl". MYDISK + c -> "MYDISK(c).qvl".
std::string catalog_file_name(std::string_view label, std::uint32_t serial, char drive_letter);

// The level of a catalog line: how many of its backslashes are followed by another character.
// The line is given without its line end.
int line_level(std::string_view line);

// True when the name ends in ".qvl", letter case of a to z ignored.
bool has_catalog_extension(std::string_view name);

// The entries of a directory whose names end in ".qvl", in the order the directory yields them.
// Directories and other non-files are included: the disk list has always shown them. The
// dot entries never match. An unreadable directory gives an empty list.
std::vector<std::string> find_catalog_files(const std::string& directory = ".");

// Deletes the named file in the current directory. Directories are never removed.
// Returns whether something was deleted.
bool remove_catalog_file(const std::string& name);

// Renames a catalog file without ever replacing an existing file of the new name (a plain
// rename() would silently destroy that catalog). Returns whether the rename happened; when it
// did not, errno says why (EEXIST: the new name is taken).
bool rename_catalog_file(const std::string& from, const std::string& to);

} // namespace qv
