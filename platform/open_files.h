// Quillvane: the number of files the process may hold open.
#pragma once

namespace qv {

// Raises the process's soft limit of open files to its hard limit, so that a scan may hold
// one folder open per level of a deep tree; the walker copes with fewer, but more is faster.
// Called once at start by the programs that scan.
void raise_open_file_limit();

} // namespace qv
