// Quillvane: the TAR lister: walks the 512-byte header blocks and skips member data unread.
//
// Header block (512 bytes):
//   off  width  field        use
//     0  100    name         up to the first NUL (all 100 bytes without one); NUL first: the end
//   124   12    size         octal text, or base-256 when the first byte has its high bit set;
//                             no data follows a "5" directory whatever its size says
//   148    8    checksum     octal: the sum of the 512 bytes, this field counted as 8 spaces
//                             (old writers summed signed bytes); a mismatch ends the listing
//   156    1    type flag    see below
//   257    6    magic        "ustar\0": POSIX, the prefix field counts; "ustar " + " \0": GNU
//   345  155    prefix       POSIX only: the path is prefix "/" name when the prefix is not empty
//   482    1    isextended   GNU sparse ('S'): sparse extension blocks follow the header
// Sparse extension block (512 bytes): 21 sparse entries, then isextended at 504.
// Type flags: NUL "0" "7" regular file, "1" hard link, "2" symbolic link, "S" GNU sparse file,
//   "M" GNU continuation of a file begun on the previous volume: all listed under their name;
//   "L" GNU long name (its data is the next entry's name), "K" long link name, "x" pax header
//   for the next entry, "g" global pax header: read or skipped for the next entry; every other
//   type ("5" directory, devices, FIFOs, "V" volume label, "D" dump directory): not listed.
// pax records: "LEN KEY=VALUE\n", LEN counting the whole record; keys used: "path", "size",
//   and "GNU.sparse.name" (the real name of a GNU sparse file stored in pax form).
// Member data fills whole blocks: the size rounded up to a multiple of 512.
#include "archive/tar_fields.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "archive/emitter.h"
#include "archive/listers.h"
#include "archive/progress.h"

namespace qv {

namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kNameAt = 0, kNameWidth = 100;
constexpr std::size_t kSizeAt = 124, kSizeWidth = 12;
constexpr std::size_t kChecksumAt = 148, kChecksumWidth = 8;
constexpr std::size_t kTypeAt = 156;
constexpr std::size_t kMagicAt = 257;
constexpr std::size_t kPrefixAt = 345, kPrefixWidth = 155;
constexpr std::size_t kGnuIsExtendedAt = 482;
constexpr std::size_t kSparseExtensionIsExtendedAt = 504;
// Long names and pax headers larger than this are passed over unread, as if absent.
constexpr std::uint64_t kMaxExtendedHeader = std::uint64_t(1) << 20;

bool is_listed_type(char type) {
    switch (type) {
    case '\0':
    case '0':
    case '7':
    case '1':
    case '2':
    case 'S':
    case 'M':
        return true;
    default:
        return false;
    }
}

// The bytes of a fixed field up to its first NUL.
std::string_view field_text(const char* block, std::size_t at, std::size_t width) {
    return member_path_of(block + at, width);
}

// What the extended headers before an entry say about it.
struct Pending {
    std::optional<std::string> long_name;   // GNU "L"
    std::optional<std::string> pax_path;    // pax "path"
    std::optional<std::string> sparse_name; // pax "GNU.sparse.name"
    std::optional<std::uint64_t> pax_size;  // pax "size"
};

// Reads the pax records of one extended header into p. Stops at the first malformed record.
void read_pax_records(std::string_view data, Pending& p) {
    while (!data.empty()) {
        std::size_t len = 0, i = 0;
        while (i < data.size() && IsDigitChar(data[i]) && len <= data.size()) {
            len = len * 10 + std::size_t(data[i] - '0');
            ++i;
        }
        if (i == 0 || i >= data.size() || data[i] != ' ' || len <= i + 1 || len > data.size() ||
            data[len - 1] != '\n')
            return;
        std::string_view record = data.substr(i + 1, len - i - 2);
        data.remove_prefix(len);
        std::size_t eq = record.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = record.substr(0, eq), value = record.substr(eq + 1);
        if (key == "path" && !value.empty()) {
            p.pax_path = std::string(value);
        } else if (key == "GNU.sparse.name" && !value.empty()) {
            p.sparse_name = std::string(value);
        } else if (key == "size") {
            std::uint64_t size = 0;
            bool ok = !value.empty();
            for (char c : value) {
                if (!IsDigitChar(c) ||
                    size > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) {
                    ok = false;
                    break;
                }
                size = size * 10 + std::uint64_t(c - '0');
            }
            if (ok) p.pax_size = size;
        }
    }
}

// Whether the header's checksum field matches its bytes, summed as unsigned or as signed bytes.
// Data read as a header (after a size the writer got wrong, or in a damaged archive) fails it.
bool checksum_matches(const char* block) {
    std::uint64_t unsigned_sum = 0;
    std::int64_t signed_sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const bool in_field = i >= kChecksumAt && i < kChecksumAt + kChecksumWidth;
        const char c = in_field ? ' ' : block[i];
        unsigned_sum += static_cast<unsigned char>(c);
        signed_sum += static_cast<signed char>(c);
    }
    const std::uint64_t stored = ParseOctal(block + kChecksumAt, kChecksumWidth);
    return stored == unsigned_sum || std::int64_t(stored) == signed_sum;
}

// The bytes a member's data takes: its size rounded up to whole blocks. UINT64_MAX when that
// does not fit, which takes the skip past any end.
std::uint64_t data_blocks_length(std::uint64_t size) {
    const std::uint64_t blocks = size / kBlock + (size % kBlock != 0);
    if (blocks > std::numeric_limits<std::uint64_t>::max() / kBlock)
        return std::numeric_limits<std::uint64_t>::max();
    return blocks * kBlock;
}

// Reads an extended header's data (size bytes, then its padding). Returns nothing when it is too
// large to hold; the data is passed over all the same.
std::optional<std::string> read_extended_data(ArchiveStream& in, std::uint64_t size) {
    const std::uint64_t length = data_blocks_length(size);
    if (size > kMaxExtendedHeader) {
        in.skip(length);
        return std::nullopt;
    }
    std::string data(static_cast<std::size_t>(size), '\0');
    if (!in.read_exact(data.data(), data.size())) return std::nullopt;
    in.skip(length - size);
    return data;
}

// The entry's path as stored: the extended headers' names first, then the POSIX prefix and name.
std::string entry_name(const char* block, Pending& p) {
    if (p.sparse_name) return std::move(*p.sparse_name);
    if (p.pax_path) return std::move(*p.pax_path);
    if (p.long_name) {
        std::string_view name = member_path_of(p.long_name->data(), p.long_name->size());
        if (!name.empty()) return std::string(name);
    }
    std::string_view name = field_text(block, kNameAt, kNameWidth);
    if (std::memcmp(block + kMagicAt, "ustar\0", 6) == 0) {
        std::string_view prefix = field_text(block, kPrefixAt, kPrefixWidth);
        if (!prefix.empty()) return std::string(prefix) + "/" + std::string(name);
    }
    return std::string(name);
}

} // namespace

std::uint64_t ParseOctal(const char* text, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        if (IsDigitChar(text[i]))
            value = value * 8 + std::uint64_t(text[i] - '0');
        else if (value > 0)
            break;
    }
    return value;
}

bool ParseTarSize(const char* field, std::size_t width, std::uint64_t& size) {
    const auto* b = reinterpret_cast<const unsigned char*>(field);
    if (width == 0 || !(b[0] & 0x80)) {
        size = ParseOctal(field, width);
        return true;
    }
    // Base-256: the high bit marks the form, the next bit the sign of a two's complement number.
    if (b[0] & 0x40) return false;
    std::uint64_t value = b[0] & 0x3F;
    for (std::size_t i = 1; i < width; ++i) {
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 8)) {
            size = std::numeric_limits<std::uint64_t>::max();
            return true;
        }
        value = (value << 8) | b[i];
    }
    size = value;
    return true;
}

bool IsTarHeader(const char* block) {
    return block[0] != '\0' && checksum_matches(block);
}

void ListTarArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in) {
    progress_show_path(prefix);
    char block[kBlock];
    Pending pending;
    for (;;) {
        // A block cut short by the end of the file is left out; a NUL first byte is the end.
        if (!in.read_exact(block, kBlock) || block[0] == '\0') return;
        // As GNU tar does: a block that is no header ends the archive, so data is never listed.
        if (!checksum_matches(block)) return;
        std::uint64_t size = 0;
        if (!ParseTarSize(block + kSizeAt, kSizeWidth, size)) return;
        const char type = block[kTypeAt];

        if (type == 'L' || type == 'x') {
            std::optional<std::string> data = read_extended_data(in, size);
            if (in.at_end()) return;
            if (data && type == 'L') pending.long_name = std::move(*data);
            if (data && type == 'x') read_pax_records(*data, pending);
            continue;
        }
        if (type == 'K' || type == 'g') {
            if (!in.skip(data_blocks_length(size))) return;
            continue;
        }

        if (pending.pax_size) size = *pending.pax_size;
        if (is_listed_type(type)) {
            std::string name = entry_name(block, pending);
            SlashesToBackslashes(name.data(), name.size());
            std::string_view path = member_path_of(name.data(), name.size());
            if (!path.empty()) {
                EmitImpliedFolders(out, prefix, path);
                WriteMemberLine(out, prefix, path);
            }
        }
        pending = Pending{};

        if (type == 'S' && block[kGnuIsExtendedAt] != '\0') {
            char extension[kBlock];
            do {
                if (!in.read_exact(extension, kBlock)) return;
            } while (extension[kSparseExtensionIsExtendedAt] != '\0');
        }
        // A directory's size field only tells what it would take on the disk (some writers
        // fill it in); no data follows it.
        if (type == '5') continue;
        if (!in.skip(data_blocks_length(size))) return;
    }
}

} // namespace qv
