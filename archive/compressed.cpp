// Quillvane: archives read through libarchive, when a scan looks inside compressed archives.
//
// Compressed TAR archives (.tar.gz .tgz .tar.bz2 .tar.xz .tar.zst .tar.lz .tar.Z ...): libarchive
// only decompresses (its "raw" format: the filters, no archive format), and the stream it gives
// is listed by the TAR lister, so a TAR archive lists the same members compressed or not. A
// stream that does not begin with a TAR header block is not a compressed TAR: a GZIP or compress
// file then gets the GZIP lister's line, as when nothing is decompressed.
//
// Cabinets, 7-Zip archives, ISO 9660 images and XAR archives: libarchive's reader of that one
// format lists the entries of the archive's directory; member data is passed over by seeking
// where the format allows, never extracted.
//
// Bounds: a compressed archive can hold far more than its size on disk suggests. The listing of
// one archive stops after 4 GiB of decompressed data or 1,000,000 catalog lines, whichever comes
// first; the lines up to there stay, and the scan goes on.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "archive/emitter.h"
#include "archive/listers.h"
#include "archive/progress.h"
#include "archive/tar_fields.h"

namespace qv {

namespace {

constexpr CompressedLimits kDefaultLimits{std::uint64_t(4) << 30, 1'000'000}; // 4 GiB
CompressedLimits g_limits = kDefaultLimits;
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kTarBlock = 512;

// The archive stream as libarchive's client: reads in chunks, seeks where the stream can, and
// runs the message-pump step on every read, so that decompressing a large member keeps the
// windows responsive.
struct Client {
    explicit Client(ArchiveStream& stream) : in(stream), chunk(new char[kChunk]) {}
    ArchiveStream& in;
    std::unique_ptr<char[]> chunk;
};

la_ssize_t client_read(struct archive*, void* data, const void** buffer) {
    auto* c = static_cast<Client*>(data);
    progress_pump();
    *buffer = c->chunk.get();
    return static_cast<la_ssize_t>(c->in.read(c->chunk.get(), kChunk));
}

la_int64_t client_skip(struct archive*, void* data, la_int64_t request) {
    auto* c = static_cast<Client*>(data);
    if (request <= 0) return 0;
    const std::uint64_t before = c->in.tell();
    const std::uint64_t size = c->in.size();
    const std::uint64_t left = size > before ? size - before : 0;
    const std::uint64_t step = std::uint64_t(request) < left ? std::uint64_t(request) : left;
    c->in.skip(step);
    return static_cast<la_int64_t>(step);
}

la_int64_t client_seek(struct archive*, void* data, la_int64_t offset, int whence) {
    auto* c = static_cast<Client*>(data);
    const std::int64_t size = static_cast<std::int64_t>(c->in.size());
    std::int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<std::int64_t>(c->in.tell());
    else if (whence == SEEK_END)
        base = size;
    // Overflow-safe: offsets from libarchive are bounded by the file's size in sane archives.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0 || base + offset > size)
        return ARCHIVE_FATAL;
    c->in.seek(static_cast<std::uint64_t>(base + offset));
    return static_cast<la_int64_t>(c->in.tell());
}

struct ArchiveCloser {
    void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<struct archive, ArchiveCloser>;

// Opens the archive stream with the given setup of formats and filters. Null when libarchive
// does not take the stream.
ArchiveHandle open_reader(Client& client, void (*setup)(struct archive*), bool seekable) {
    ArchiveHandle a(archive_read_new());
    if (!a) return nullptr;
    setup(a.get());
    archive_read_set_callback_data(a.get(), &client);
    archive_read_set_read_callback(a.get(), client_read);
    archive_read_set_skip_callback(a.get(), client_skip);
    if (seekable) archive_read_set_seek_callback(a.get(), client_seek);
    if (archive_read_open1(a.get()) != ARCHIVE_OK) return nullptr;
    return a;
}

// The decompressed bytes of the one entry of a "raw" reader, at most the limit's bytes of them,
// the first ones given back once more after a look at them.
class Decompressed : public ByteSource {
  public:
    explicit Decompressed(struct archive* a) : a_(a) {}

    // Reads the first block into head; returns how many bytes there were.
    std::size_t peek(char* head, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            const std::size_t more = read_more(head + got, n - got);
            if (more == 0) break;
            got += more;
        }
        replay_.assign(head, got);
        return got;
    }

    std::size_t pull(void* dst, std::size_t n) override {
        if (replayed_ < replay_.size()) {
            const std::size_t take = std::min(n, replay_.size() - replayed_);
            std::memcpy(dst, replay_.data() + replayed_, take);
            replayed_ += take;
            return take;
        }
        return read_more(dst, n);
    }

  private:
    std::size_t read_more(void* dst, std::size_t n) {
        // Once the line limit is reached nothing more would be written: stop decompressing.
        if (ended_ || ArchiveLineLimitReached()) return 0;
        const std::uint64_t left =
            total_ < g_limits.decompressed_bytes ? g_limits.decompressed_bytes - total_ : 0;
        if (left == 0) return 0;
        if (n > left) n = static_cast<std::size_t>(left);
        const la_ssize_t got = archive_read_data(a_, dst, n);
        // A damaged stream ends where the damage begins.
        if (got <= 0) {
            ended_ = true;
            return 0;
        }
        total_ += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    }

    struct archive* a_;
    std::string replay_;
    std::size_t replayed_ = 0;
    std::uint64_t total_ = 0;
    bool ended_ = false;
};

void setup_decompression(struct archive* a) {
    archive_read_support_filter_all(a);
    archive_read_support_format_raw(a);
}

// Lists the entries of a directory-bearing archive through one libarchive format reader.
void list_entries(CatalogWriter& out, std::string_view prefix, ArchiveStream& in,
                  void (*setup)(struct archive*)) {
    progress_show_path(prefix);
    LimitArchiveLines(g_limits.lines);
    Client client(in);
    ArchiveHandle a = open_reader(client, setup, true);
    if (!a) return;
    struct archive_entry* entry = nullptr;
    std::string name;
    for (std::uint64_t entries = 0; entries < g_limits.lines && !ArchiveLineLimitReached();
         ++entries) {
        progress_pump();
        const int r = archive_read_next_header(a.get(), &entry);
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return;
        // Names the format stores as Unicode come as UTF-8; others as stored.
        const char* path = archive_entry_pathname_utf8(entry);
        if (!path) path = archive_entry_pathname(entry);
        if (!path || !*path) continue;
        const mode_t type = archive_entry_filetype(entry);
        const bool folder = type == AE_IFDIR;
        // Devices, FIFOs and sockets stored in an image are not files a user looks for.
        if (!folder && type != AE_IFREG && type != AE_IFLNK && !archive_entry_hardlink(entry))
            continue;
        name.assign(path);
        SlashesToBackslashes(name.data(), name.size());
        if (folder && name.back() != '\\') name += '\\';
        EmitImpliedFolders(out, prefix, name);
        if (!folder) WriteMemberLine(out, prefix, name);
    }
}

} // namespace

CompressedLimits compressed_limits() {
    return g_limits;
}

void set_compressed_limits(const CompressedLimits& limits) {
    g_limits = limits;
}

void ListCompressedTarArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in) {
    progress_show_path(prefix);
    progress_pump();
    LimitArchiveLines(g_limits.lines);
    bool is_tar = false;
    {
        Client client(in);
        ArchiveHandle a = open_reader(client, setup_decompression, false);
        struct archive_entry* entry = nullptr;
        if (a && archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
            Decompressed data(a.get());
            char head[kTarBlock];
            is_tar = data.peek(head, kTarBlock) == kTarBlock && IsTarHeader(head);
            if (is_tar) {
                ArchiveStream tar(data);
                ListTarArchive(out, prefix, tar);
            }
        }
    }
    if (is_tar) return;
    // Not a TAR inside: what the GZIP lister makes of the file, read again from its start.
    if (in.seek(0)) ListGzipArchive(out, prefix, in);
}

void ListCabArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in) {
    list_entries(out, prefix, in, [](struct archive* a) { archive_read_support_format_cab(a); });
}

void List7zArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in) {
    list_entries(out, prefix, in, [](struct archive* a) { archive_read_support_format_7zip(a); });
}

void ListIsoArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in) {
    list_entries(out, prefix, in,
                 [](struct archive* a) { archive_read_support_format_iso9660(a); });
}

void ListXarArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in) {
    list_entries(out, prefix, in, [](struct archive* a) { archive_read_support_format_xar(a); });
}

bool IsXarArchive(const char* path) {
    return read_file_head(path, 4) == "xar!";
}

} // namespace qv
