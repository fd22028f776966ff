// Quillvane: a catalog file cut into stretches that begin at line starts, for parallel reading.
#include "catalog/line_ranges.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qv {

namespace {

constexpr std::size_t kProbe = 4096; // read at once while looking for a line end

// The first line start at or after offset: offset itself when the byte before it is "\n",
// else just past the next "\n"; size when there is none. -1 on a read error.
std::int64_t line_start_at_or_after(int fd, std::uint64_t offset, std::uint64_t size) {
    if (offset == 0) return 0;
    char buf[kProbe];
    for (std::uint64_t at = offset - 1; at < size;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kProbe, size - at));
        const ssize_t got = ::pread(fd, buf, want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) return static_cast<std::int64_t>(size); // the file became shorter
        if (const void* nl = std::memchr(buf, '\n', static_cast<std::size_t>(got)))
            return static_cast<std::int64_t>(at + (static_cast<const char*>(nl) - buf) + 1);
        at += static_cast<std::uint64_t>(got);
    }
    return static_cast<std::int64_t>(size);
}

} // namespace

std::vector<FileRange> split_at_line_starts(int fd, std::uint64_t size, std::uint64_t piece) {
    std::vector<FileRange> ranges;
    if (size == 0) return ranges;
    piece = std::max<std::uint64_t>(piece, 1);
    std::uint64_t begin = 0;
    while (begin < size) {
        std::uint64_t end = size;
        if (size - begin > piece) {
            const std::int64_t next = line_start_at_or_after(fd, begin + piece, size);
            if (next >= 0) end = static_cast<std::uint64_t>(next);
        }
        ranges.push_back({begin, end});
        begin = end;
    }
    return ranges;
}

} // namespace qv
