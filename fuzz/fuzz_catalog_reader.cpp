// Quillvane fuzz target: the catalog line reader against fgets() on a text-mode stream, and the
// catalog writer read back through it.
//
// The reader must cut every input exactly as fgets() with a 540-byte buffer cuts the text a
// text-mode stream yields (CR LF read as "\n"), whether it reads from memory or from a file
// whose 1 MiB read blocks end anywhere inside the input. Text written through the writer must
// read back as the same text, from memory and from a committed catalog file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "catalog/catalog_stream.h"

namespace {

struct Piece {
    std::string text;
    bool line_end;
    bool operator==(const Piece&) const = default;
};

// What fgets(buf, 540, f) returns, call after call, on a text-mode stream over these bytes.
std::vector<Piece> fgets_model(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text += raw[i];
    }
    std::vector<Piece> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t n = 0;
        while (n < qv::CatalogLineReader::kMaxPiece && at + n < text.size() && text[at + n] != '\n')
            ++n;
        const bool line_end = n < qv::CatalogLineReader::kMaxPiece && at + n < text.size();
        pieces.push_back({text.substr(at, n), line_end});
        at += n + (line_end ? 1 : 0);
    }
    return pieces;
}

template <class Reader> std::vector<Piece> read_all(Reader& reader) {
    std::vector<Piece> pieces;
    qv::CatalogPiece piece;
    while (reader.next(piece))
        pieces.push_back({std::string(piece.text), piece.line_end});
    return pieces;
}

std::string joined(const std::vector<Piece>& pieces) {
    std::string text;
    for (const Piece& p : pieces) {
        text += p.text;
        if (p.line_end) text += '\n';
    }
    return text;
}

// One in-memory file, rewritten for every input, and its path for the path constructor.
int scratch_fd() {
    static const int fd = [] {
        int f = ::memfd_create("qv-catalog", MFD_CLOEXEC);
        if (f < 0) std::abort();
        return f;
    }();
    return fd;
}

std::string scratch_path() {
    return "/proc/self/fd/" + std::to_string(scratch_fd());
}

void put_scratch(std::string_view bytes, off_t at) {
    if (::pwrite(scratch_fd(), bytes.data(), bytes.size(), at) != ssize_t(bytes.size()))
        std::abort();
}

// A folder for committed catalogs, made once (libFuzzer never returns from its loop, so it is
// left behind in TMPDIR and holds one file at most).
const std::string& catalog_dir() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-fuzz-catalog-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return dir;
}

std::string read_whole(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) std::abort();
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<Piece> expected = fgets_model(input);

    qv::CatalogLineReader memory(input, qv::CatalogLineReader::InMemory{});
    if (read_all(memory) != expected) std::abort();

    const unsigned flags = size > 0 ? data[0] : 0;
    if ((flags & 5) == 5) {
        // The same bytes behind a filler of whole lines that ends just before the reader's
        // first 1 MiB block does, so that its refill happens somewhere inside the input.
        constexpr std::size_t kFillerLine = qv::CatalogLineReader::kMaxPiece - 1;
        static const std::string filler_lines = [] {
            std::string lines;
            for (int i = 0; i < 1940; ++i)
                lines.append(kFillerLine, 'x').append("\r\n");
            return lines;
        }();
        const std::size_t lines = 1939 + (flags >> 7);
        const std::size_t last = (size > 1 ? data[1] : 0) * 2 % kFillerLine;
        const std::string last_line = std::string(last, 'y') + "\r\n";
        const std::size_t head = lines * (kFillerLine + 2);
        static std::size_t written_head = 0, written_last = 0; // the filler in the file now
        if (written_head != head || written_last != last) {
            put_scratch(std::string_view(filler_lines).substr(0, head), 0);
            put_scratch(last_line, off_t(head));
            written_head = head;
            written_last = last;
        }
        put_scratch(input, off_t(head + last_line.size()));
        if (::ftruncate(scratch_fd(), off_t(head + last_line.size() + size)) != 0) std::abort();

        qv::CatalogLineReader reader(scratch_path());
        if (!reader.is_open()) std::abort();
        qv::CatalogPiece piece;
        for (std::size_t i = 0; i < lines; ++i)
            if (!reader.next(piece) || piece.text.size() != kFillerLine || !piece.line_end)
                std::abort();
        if (!reader.next(piece) || piece.text != last_line.substr(0, last) || !piece.line_end)
            std::abort();
        for (const Piece& want : expected)
            if (!reader.next(piece) || piece.text != want.text || piece.line_end != want.line_end)
                std::abort();
        if (reader.next(piece)) std::abort();
    }

    // Whatever text goes through the writer reads back unchanged, line ends included.
    qv::CatalogWriter writer;
    writer.write(input);
    if (!writer.ok()) std::abort();
    qv::CatalogLineReader back(std::string_view(writer.bytes()), qv::CatalogLineReader::InMemory{});
    if (joined(read_all(back)) != input) std::abort();
    if (writer.bytes().size() != size + writer.lines_written()) std::abort();

    if (flags & 2) {
        qv::CatalogWriter file;
        if (!file.open_file(catalog_dir(), "F(c).qvl")) std::abort();
        file.write(input);
        if (!file.commit()) std::abort();
        if (read_whole(catalog_dir() + "/F(c).qvl") != writer.bytes()) std::abort();
    }
    return 0;
}
