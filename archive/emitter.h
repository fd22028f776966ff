// Quillvane: the steps every archive lister shares to turn member names into catalog lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalog/catalog_stream.h"
#include "catalog/dirpath.h"

namespace qv {

// Head of the archive directory list: the folders already written as implied folder lines for
// the archive being listed, newest first. Empty whenever no archive is listed. One list per
// thread, since the scan's read-ahead lists archives on worker threads while the walk lists
// others. Owned by the list; change it only through the functions below.
extern thread_local DIRPATH* ArchiveDirList;

// Writes an implied folder line (prefix + folder + "\n") for every enclosing folder of
// member_path that the archive has not produced yet, deepest first, and records them.
// The implied folder lines of one archive have a budget (64 MiB, list memory included);
// once it is spent, or memory for a node cannot be had, the call writes nothing more until
// FreeArchiveDirList starts the next archive.
void EmitImpliedFolders(CatalogWriter& out, std::string_view prefix, std::string_view member_path);

// Whether folder (ending with a backslash) is in the archive directory list, the 26 ASCII
// letters compared without regard to case.
bool IsInArchiveDirList(std::string_view folder);

// Frees every node of the archive directory list; the list is empty afterwards. Also ends any
// limit LimitArchiveLines set.
void FreeArchiveDirList();

// Lets the archive being listed add at most lines more lines (implied folder and member lines
// alike) until FreeArchiveDirList starts the next archive; past that nothing more is written.
// For archives whose member count is not bounded by their size on disk (compressed ones).
void LimitArchiveLines(std::uint64_t lines);
// Whether the limit set by LimitArchiveLines has been reached.
bool ArchiveLineLimitReached();

// Writes prefix + member_path + "\n", whole whatever its length.
void WriteMemberLine(CatalogWriter& out, std::string_view prefix, std::string_view member_path);

// Turns every forward slash among the first len bytes of name into a backslash.
void SlashesToBackslashes(char* name, std::size_t len);

// The member path of a converted name field: its text up to the first NUL byte.
std::string_view member_path_of(const char* name, std::size_t len);

} // namespace qv
