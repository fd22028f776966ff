// Quillvane: the RAR 5 part of the RAR lister: file names from the RAR 5 headers.
//
// After the 8-byte marker every header is, numbers little-endian, vint = 7 bits a byte, least
// significant group first, high bit set on every byte but the last:
//
//   field                     width    use
//   header CRC32              4        skipped
//   header size               vint     bytes from the header type to the end of the header
//   header type               vint     1 main, 2 file, 3 service, 4 encryption, 5 end
//   header flags              vint     0x1 extra area present, 0x2 data area present
//   extra area size           vint     when 0x1; skipped with the header
//   data size                 vint     when 0x2; the data after the header, skipped
// File header (type 2), after those fields:
//   file flags                vint     0x1 directory, 0x2 time present, 0x4 CRC present
//   unpacked size, attributes vint     skipped
//   modification time         4        when 0x2, skipped
//   data CRC32                4        when 0x4, skipped
//   compression, host OS      vint     skipped
//   name length               vint
//   name                      length   UTF-8, "/" between the parts, no NUL
// The next header starts header size + data size bytes after the header size field. Service
// headers (comments, recovery records, quick-open data) are skipped; an encryption header
// means every later header is encrypted, so the listing ends there, as at the end header.
#include <cstdint>
#include <string>

#include "archive/emitter.h"
#include "archive/progress.h"
#include "archive/rar.h"

namespace qv {

namespace {

constexpr std::uint64_t kMaxHeaderSize = 2 * 1024 * 1024; // the format's own bound
constexpr int kMaxVintBytes = 10;                         // 64 bits in 7-bit groups

constexpr std::uint64_t kTypeFile = 2;
constexpr std::uint64_t kTypeEncryption = 4;
constexpr std::uint64_t kTypeEnd = 5;
constexpr std::uint64_t kHeaderExtra = 0x1;
constexpr std::uint64_t kHeaderData = 0x2;
constexpr std::uint64_t kFileDirectory = 0x1;
constexpr std::uint64_t kFileTime = 0x2;
constexpr std::uint64_t kFileCrc = 0x4;

// Reads the fields of one header held in memory; a field past the end makes it fail for good.
class HeaderFields {
  public:
    explicit HeaderFields(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t vint() {
        std::uint64_t value = 0;
        for (int i = 0; i < kMaxVintBytes; ++i) {
            if (pos_ >= bytes_.size()) break;
            auto b = static_cast<unsigned char>(bytes_[pos_++]);
            value |= std::uint64_t(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) return value;
        }
        ok_ = false;
        return 0;
    }
    void skip(std::uint64_t n) {
        if (n > bytes_.size() - pos_) {
            ok_ = false;
            pos_ = bytes_.size();
        } else {
            pos_ += std::size_t(n);
        }
    }
    std::string_view take(std::uint64_t n) {
        std::size_t at = pos_;
        skip(n);
        return ok_ ? bytes_.substr(at, std::size_t(n)) : std::string_view();
    }
    bool ok() const { return ok_; }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Reads a vint straight from the stream; false when it is cut short or too long.
bool read_vint(ArchiveStream& in, std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < kMaxVintBytes; ++i) {
        std::uint8_t b = in.u8();
        if (in.at_end()) return false;
        value |= std::uint64_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return true;
    }
    return false;
}

// Catalogues the file header whose type-specific fields `f` stands at. False when damaged.
bool catalog_file_header(CatalogWriter& out, std::string_view prefix, HeaderFields& f) {
    std::uint64_t file_flags = f.vint();
    f.vint(); // unpacked size
    f.vint(); // attributes
    if (file_flags & kFileTime) f.skip(4);
    if (file_flags & kFileCrc) f.skip(4);
    f.vint(); // compression information
    f.vint(); // host OS
    std::uint64_t length = f.vint();
    std::string_view stored = f.take(length);
    if (!f.ok()) return false;

    // RAR 5 names are UTF-8, kept whole.
    std::string name(stored);
    SlashesToBackslashes(name.data(), name.size());
    std::string_view path = member_path_of(name.data(), name.size());
    EmitImpliedFolders(out, prefix, path);
    if (!(file_flags & kFileDirectory) && !name.empty() && name.back() != '\\' && !path.empty())
        WriteMemberLine(out, prefix, path);
    return true;
}

} // namespace

void list_rar5_headers(CatalogWriter& out, std::string_view prefix, ArchiveStream& in) {
    std::string header;
    for (;;) {
        progress_pump();
        in.u32(); // header CRC
        std::uint64_t size = 0;
        if (!read_vint(in, size)) return;
        if (size == 0 || size > kMaxHeaderSize || size > in.size() - in.tell()) return;
        header.resize(std::size_t(size));
        if (!in.read_exact(header.data(), header.size())) return;

        HeaderFields f(header);
        std::uint64_t type = f.vint();
        std::uint64_t flags = f.vint();
        if (flags & kHeaderExtra) f.vint();
        std::uint64_t data = (flags & kHeaderData) ? f.vint() : 0;
        if (!f.ok()) return;
        if (type == kTypeEncryption || type == kTypeEnd) return;
        if (type == kTypeFile && !catalog_file_header(out, prefix, f)) return;
        if (!in.skip(data)) return;
    }
}

} // namespace qv
