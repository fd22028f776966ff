// Quillvane: a catalog file cut into stretches that begin at line starts, for parallel reading.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

// Bytes [begin, end) of a file.
struct FileRange {
    std::uint64_t begin;
    std::uint64_t end;
};

// Cuts the first size bytes of the file at fd into consecutive ranges of about piece bytes,
// each beginning at a line start (the file's start, or just after a "\n"); the last one ends
// at size. A line longer than piece stays in one range. Since the catalog line reader's pieces
// begin at line starts, reading the ranges one after the other gives exactly the pieces of
// reading the whole file. Empty ranges are left out; an empty file gives none. A read error
// while looking for a line start ends the list there, at a range that runs to size.
std::vector<FileRange> split_at_line_starts(int fd, std::uint64_t size, std::uint64_t piece);

} // namespace qv
