// Quillvane fuzz target: the folder-level fill against the rule it implements, on arbitrary
// catalog bytes.
//
// Input: one byte for the level, one for the read block size, then the folder path up to a NUL
// (its parts after the first "|" are also the browse path's folder nodes), then the catalog.
// The fast scan must list exactly what the catalog line reader's pieces give by the rule
// (level, prefix without regard to letter case, the name after the last counted backslash), for
// every block size; the whole fill must do the same for the browse path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "browser/folder_level.h"
#include "catalog/catalog_file.h"
#include "catalog/catalog_stream.h"
#include "platform/text.h"

namespace {

using Entries = std::vector<std::string>;

Entries reference_level(std::string_view bytes, std::string_view folder, std::size_t level) {
    Entries out;
    qv::CatalogLineReader reader(bytes, qv::CatalogLineReader::InMemory{});
    qv::CatalogPiece piece;
    while (reader.next(piece)) {
        const std::string_view t = piece.text;
        if (t.empty() || static_cast<std::size_t>(qv::line_level(t)) != level ||
            t.size() < folder.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < folder.size() && same; ++i)
            same = qv::ascii_lower(t[i]) == qv::ascii_lower(folder[i]);
        if (!same) continue;
        const std::size_t last = t.substr(0, t.size() - 1).rfind('\\');
        out.emplace_back(t.substr(last + 1));
    }
    return out;
}

int scratch_fd() {
    static const int fd = [] {
        int f = ::memfd_create("qv-level", MFD_CLOEXEC);
        if (f < 0) std::abort();
        return f;
    }();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t level = 1 + data[0] % 16;
    static constexpr std::size_t kBlocks[] = {64, 65, 127, 539, 540, 700, 1079, 4096};
    const std::size_t block = kBlocks[data[1] % 8];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t cut = rest.find('\0');
    if (cut == std::string_view::npos) return 0;
    const std::string_view folder = rest.substr(0, cut);
    const std::string_view catalog = rest.substr(cut + 1);

    const int fd = scratch_fd();
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, catalog.data(), catalog.size(), 0) != ssize_t(catalog.size()))
        std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    const Entries expected = reference_level(catalog, folder, level);
    for (std::size_t b : {block, std::size_t(0)}) {
        Entries got;
        if (!qv::scan_level_entries(path, folder, level, got, b)) std::abort();
        if (got != expected) std::abort();
    }

    // The whole fill: the catalog node, then the folder path's parts after the first "|".
    qv::BrowsePath browse;
    browse.append(path);
    std::string_view nodes = folder;
    const std::size_t bar = nodes.find('|');
    nodes = bar == std::string_view::npos ? std::string_view() : nodes.substr(bar + 1);
    while (!nodes.empty()) {
        const std::size_t next = nodes.find('|');
        browse.append(std::string(nodes.substr(0, next)));
        nodes = next == std::string_view::npos ? std::string_view() : nodes.substr(next + 1);
    }
    const qv::FolderLevel fill = qv::fill_folder_level(browse);
    if (!fill.catalog_read) std::abort();

    // Its root: the first three characters of the first piece; a first line shorter than that
    // keeps its line end, which no piece holds, so nothing is listed.
    std::string root;
    bool root_matches = true;
    {
        qv::CatalogLineReader head(catalog, qv::CatalogLineReader::InMemory{});
        qv::CatalogPiece first;
        if (head.next(first)) {
            root.assign(first.text.substr(0, 3));
            root_matches = root.size() == 3 || !first.line_end;
        }
    }
    if (fill.folder_path != qv::current_folder_path(root, browse)) std::abort();
    const Entries want =
        root_matches ? reference_level(catalog, fill.folder_path, browse.length()) : Entries{};
    if (fill.entries != want) std::abort();
    return 0;
}
