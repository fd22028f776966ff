// Quillvane: the ZIP lister. Members come from the central directory when it is there and
// consistent, else from a walk over the local file headers.
//
// End of central directory record (EOCD): the last 22 bytes of the file, before a comment.
//   off  width  field                               use
//    0   4      signature 0x06054B50                found by a search back from the end
//    4   2      number of this disk                 must equal the next field
//    6   2      disk where the directory starts     (the directory is in this piece)
//    8   2      entries on this disk                must equal the next field
//   10   2      entries in all                      checked against the directory
//   12   4      directory size                      the directory ends where the EOCD begins
//   16   4      directory offset                    gives the length of a self-extractor stub
//   20   2      comment length                      the record must reach the end of the file
// Zip64 locator, the 20 bytes just before the EOCD:
//    0   4      signature 0x07064B50
//    8   8      offset of the Zip64 EOCD record
// Zip64 EOCD record (used instead of the EOCD's numbers when present):
//    0   4      signature 0x06064B50
//    4   8      size of the record after this field
//   16   4      number of this disk
//   20   4      disk where the directory starts
//   24   8      entries on this disk
//   32   8      entries in all
//   40   8      directory size
//   48   8      directory offset
// Central directory header: 46 bytes, then name, extra field, comment; the next one follows.
//    0   4      signature 0x02014B50
//    8   2      general purpose flag                bit 11: the name is UTF-8
//   28   2      name length
//   30   2      extra field length
//   32   2      comment length
// Local file header: 30 bytes, then name, extra field, data, then maybe a data descriptor.
//    0   4      signature 0x04034B50                any other value ends the walk
//    6   2      general purpose flag                bit 3: a data descriptor follows the data;
//                                                   bit 11: the name is UTF-8
//   18   4      compressed size                     0 with bit 3: known only to the descriptor
//   22   4      uncompressed size                   0xFFFFFFFF: see the Zip64 extra field
//   26   2      name length
//   28   2      extra field length
// Data descriptor: [signature 0x08074B50] CRC-32 (4), compressed and uncompressed size (4 each,
//   8 each when the local header carries a Zip64 extra field).
// Zip64 extra field (id 0x0001): uncompressed size (8), compressed size (8), each present only
//   when the header's own field is 0xFFFFFFFF.
// Info-ZIP Unicode Path extra field (id 0x7075), in either header: version (1, must be 1),
//   CRC-32 of the header's name field (4), the name in UTF-8 (to the end of the field).
// Names are kept whole: a name field holds at most 65,535 bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/emitter.h"
#include "archive/listers.h"
#include "archive/member_name.h"
#include "archive/progress.h"

namespace qv {

namespace {

constexpr std::uint32_t kLocalSig = 0x04034B50;
constexpr std::uint32_t kCentralSig = 0x02014B50;
constexpr std::uint32_t kEocdSig = 0x06054B50;
constexpr std::uint32_t kZip64EocdSig = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064B50;
constexpr std::uint32_t kDescriptorSig = 0x08074B50; // also the marker opening a split archive
constexpr std::uint32_t kSpanMarkerSig = 0x30304B50; // "PK00": split archive that fit one piece
constexpr std::uint32_t kDigitalSignatureSig = 0x05054B50;
constexpr std::uint32_t kArchiveExtraSig = 0x08064B50;

constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEocdSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EocdSize = 56;
// The EOCD and the longest comment it can carry.
constexpr std::size_t kMaxEocdSearch = kEocdSize + 0xFFFF;
// A central directory larger than this is not held in memory; the local headers are walked.
constexpr std::uint64_t kMaxCentralDirectory = std::uint64_t(1) << 30;
// How far into the file the first local header is looked for when a stub precedes it.
constexpr std::uint64_t kMaxStubLength = std::uint64_t(4) << 20;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint32_t kSizeInZip64 = 0xFFFFFFFF;
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kUnicodePathId = 0x7075;
constexpr std::uint8_t kUnicodePathVersion = 1;
constexpr std::size_t kUnicodePathHead = 5; // version (1) and CRC-32 of the name field (4)
// A data descriptor is read with the four bytes that follow it: 4 + 4 + 8 + 8 + 4.
constexpr std::size_t kDescriptorWindow = 28;
constexpr std::size_t kScanChunk = 64 * 1024;

std::uint16_t le16(const unsigned char* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint64_t le64(const unsigned char* p) {
    return std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32);
}

// Whether four bytes begin one of the records that can follow a member's data.
bool is_record_after_member(const unsigned char* p) {
    switch (le32(p)) {
    case kLocalSig:
    case kCentralSig:
    case kEocdSig:
    case kZip64EocdSig:
    case kDigitalSignatureSig:
    case kArchiveExtraSig:
        return true;
    default:
        return false;
    }
}

// CRC-32 as ZIP computes it (reflected polynomial 0xEDB88320).
std::uint32_t crc32_of(const unsigned char* data, std::size_t len) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < len; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The UTF-8 name of an Info-ZIP Unicode Path field among the extra fields, when the field is
// of version 1 and its CRC-32 is that of the header's name field: a tool that renamed the
// member without knowing the field leaves a stale one behind, which the CRC then exposes.
std::optional<std::string_view> unicode_path_field(const unsigned char* extra, std::size_t len,
                                                   const unsigned char* name,
                                                   std::size_t name_len) {
    std::size_t at = 0;
    while (len - at >= 4) {
        const std::uint16_t id = le16(extra + at);
        const std::size_t field_len = le16(extra + at + 2);
        if (field_len > len - at - 4) break;
        const unsigned char* f = extra + at + 4;
        if (id == kUnicodePathId && field_len >= kUnicodePathHead && f[0] == kUnicodePathVersion &&
            le32(f + 1) == crc32_of(name, name_len)) {
            std::string_view utf8(reinterpret_cast<const char*>(f) + kUnicodePathHead,
                                  field_len - kUnicodePathHead);
            if (!utf8.empty() && is_valid_utf8(utf8)) return utf8;
        }
        at += 4 + field_len;
    }
    return std::nullopt;
}

// The member's name as UTF-8: the name as stored when the UTF-8 flag says so, else the
// Unicode Path field when it matches the name, else the stored name as a legacy name.
std::string member_name(std::uint16_t flags, const unsigned char* name, std::size_t name_len,
                        const unsigned char* extra, std::size_t extra_len) {
    const std::string_view stored = member_path_of(reinterpret_cast<const char*>(name), name_len);
    if ((flags & kFlagUtf8) && is_valid_utf8(stored)) return std::string(stored);
    if (std::optional<std::string_view> unicode =
            unicode_path_field(extra, extra_len, name, name_len))
        return std::string(member_path_of(unicode->data(), unicode->size()));
    return legacy_member_name(stored);
}

// Catalogues one member from its name, whole whatever its length; a name that ends with a
// separator is a folder entry ("docs/").
void emit_member(CatalogWriter& out, std::string_view prefix, std::string name) {
    SlashesToBackslashes(name.data(), name.size());
    // An empty name names nothing; a line equal to the archive line would only repeat it.
    if (name.empty()) return;
    EmitImpliedFolders(out, prefix, name);
    if (name.back() != '\\') WriteMemberLine(out, prefix, name);
}

// --- central directory ---------------------------------------------------------------------

struct EndRecord {
    bool found = false;
    std::uint64_t directory_end = 0; // where the directory must end (EOCD or Zip64 record)
    std::uint64_t entries = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
    bool zip64 = false;
    bool one_piece = false; // the whole directory lies in this file
};

// Reads the Zip64 EOCD record at offset into r when it is one; false otherwise.
bool read_zip64_record(ArchiveStream& in, std::uint64_t offset, std::uint64_t locator_at,
                       EndRecord& r) {
    if (offset > locator_at || locator_at - offset < kZip64EocdSize) return false;
    unsigned char z[kZip64EocdSize];
    if (!in.seek(offset) || !in.read_exact(z, sizeof z)) return false;
    if (le32(z) != kZip64EocdSig) return false;
    r.directory_end = offset;
    r.one_piece = le32(z + 16) == le32(z + 20) && le64(z + 24) == le64(z + 32);
    r.entries = le64(z + 32);
    r.directory_size = le64(z + 40);
    r.directory_offset = le64(z + 48);
    r.zip64 = true;
    return true;
}

// Finds the end of central directory record, and the Zip64 record it points to.
EndRecord find_end_record(ArchiveStream& in) {
    EndRecord r;
    const std::uint64_t size = in.size();
    if (size < kEocdSize) return r;
    // The locator may lie just before the furthest EOCD the search can find.
    const std::size_t tail_len =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxEocdSearch + kZip64LocatorSize));
    const std::uint64_t tail_at = size - tail_len;
    std::vector<unsigned char> tail(tail_len);
    if (!in.seek(tail_at) || !in.read_exact(tail.data(), tail_len)) return r;

    // The record whose comment reaches exactly the end of the file is the one; failing that,
    // the last one that fits (some tools leave bytes after the comment).
    const std::size_t lowest = tail_len > kMaxEocdSearch ? tail_len - kMaxEocdSearch : 0;
    std::optional<std::size_t> exact, loose;
    for (std::size_t i = tail_len - kEocdSize + 1; i-- > lowest;) {
        if (le32(&tail[i]) != kEocdSig) continue;
        std::size_t end = i + kEocdSize + le16(&tail[i + 20]);
        if (end == tail_len) {
            exact = i;
            break;
        }
        if (end < tail_len && !loose) loose = i;
    }
    if (!exact && !loose) return r;
    const std::size_t e = exact ? *exact : *loose;
    const unsigned char* eocd = &tail[e];
    r.found = true;
    r.directory_end = tail_at + e;
    r.one_piece = le16(eocd + 4) == le16(eocd + 6) && le16(eocd + 8) == le16(eocd + 10);
    r.entries = le16(eocd + 10);
    r.directory_size = le32(eocd + 12);
    r.directory_offset = le32(eocd + 16);

    if (e >= kZip64LocatorSize && le32(eocd - kZip64LocatorSize) == kZip64LocatorSig) {
        const std::uint64_t locator_at = r.directory_end - kZip64LocatorSize;
        const std::uint64_t recorded = le64(eocd - kZip64LocatorSize + 8);
        // The locator's offset does not count a stub added in front of the archive; the record
        // then usually sits right before the locator.
        if (!read_zip64_record(in, recorded, locator_at, r) && locator_at >= kZip64EocdSize)
            read_zip64_record(in, locator_at - kZip64EocdSize, locator_at, r);
    }
    return r;
}

bool starts_with_local_header(ArchiveStream& in) {
    return in.seek(0) && in.u32() == kLocalSig;
}

// Lists the members from the central directory. Returns false, having written nothing, when
// the directory is missing or does not hold together; the caller then walks the local headers.
// The central directory in memory. Each header is taken whole or not at all.
class CentralHeaders {
  public:
    CentralHeaders(const unsigned char* dir, std::size_t len) : dir_(dir), len_(len) {}
    // Moves to the next header; false at the end of the directory or at a header that does not
    // fit (bad() tells which).
    bool next() {
        pos_ = next_;
        if (pos_ == len_) return false;
        if (len_ - pos_ < 4) return fail();
        const std::uint32_t sig = le32(dir_ + pos_);
        if (sig == kDigitalSignatureSig) return false; // closes the directory; holds no member
        if (sig != kCentralSig || len_ - pos_ < kCentralHeaderSize) return fail();
        const unsigned char* h = dir_ + pos_;
        const std::size_t total =
            kCentralHeaderSize + std::size_t(le16(h + 28)) + le16(h + 30) + le16(h + 32);
        if (total > len_ - pos_) return fail();
        next_ = pos_ + total;
        return true;
    }
    bool bad() const { return bad_; }
    std::uint16_t flags() const { return le16(dir_ + pos_ + 8); }
    const unsigned char* name() const { return dir_ + pos_ + kCentralHeaderSize; }
    std::size_t name_len() const { return le16(dir_ + pos_ + 28); }
    const unsigned char* extra() const { return name() + name_len(); }
    std::size_t extra_len() const { return le16(dir_ + pos_ + 30); }

  private:
    bool fail() {
        bad_ = true;
        return false;
    }
    const unsigned char* dir_;
    std::size_t len_;
    std::size_t pos_ = 0, next_ = 0;
    bool bad_ = false;
};

// Lists the members from the central directory. Returns false, having written nothing, when
// the directory is missing or does not hold together; the caller then walks the local headers.
bool list_central_directory(CatalogWriter& out, std::string_view prefix, ArchiveStream& in,
                            const EndRecord& r) {
    if (!r.found || !r.one_piece) return false;
    if (r.directory_size > r.directory_end || r.directory_size > kMaxCentralDirectory) return false;
    if (r.entries > r.directory_size / kCentralHeaderSize) return false;
    const std::uint64_t start = r.directory_end - r.directory_size;
    const std::size_t dir_len = static_cast<std::size_t>(r.directory_size);
    std::unique_ptr<unsigned char[]> dir(new unsigned char[dir_len ? dir_len : 1]);
    if (!in.seek(start) || !in.read_exact(dir.get(), dir_len)) return false;

    // The whole directory must hold together before the first line is written.
    std::uint64_t count = 0;
    CentralHeaders check(dir.get(), dir_len);
    while (check.next())
        ++count;
    if (check.bad()) return false;
    // Writers that overflow the 16-bit count without a Zip64 record keep its low bits.
    if (count != r.entries && (r.zip64 || (count & 0xFFFF) != r.entries)) return false;
    // An empty directory after local headers belongs to no archive of them.
    if (count == 0 && starts_with_local_header(in)) return false;

    CentralHeaders header(dir.get(), dir_len);
    while (true) {
        progress_pump();
        if (!header.next()) break;
        emit_member(out, prefix,
                    member_name(header.flags(), header.name(), header.name_len(), header.extra(),
                                header.extra_len()));
    }
    return true;
}

// --- local header walk -------------------------------------------------------------------

// Where the first local header begins: at the start, after a split-archive marker, or after a
// stub (self-extractor) whose length the end record tells or a search finds.
std::optional<std::uint64_t> find_first_local_header(ArchiveStream& in, const EndRecord& r) {
    unsigned char b[8];
    auto local_at = [&](std::uint64_t at) {
        return in.seek(at) && in.read_exact(b, 4) && le32(b) == kLocalSig;
    };
    if (local_at(0)) return 0;
    if (in.seek(0) && in.read_exact(b, 8) &&
        (le32(b) == kDescriptorSig || le32(b) == kSpanMarkerSig) && le32(b + 4) == kLocalSig)
        return 4;
    if (r.found) {
        const std::uint64_t start = r.directory_end - std::min(r.directory_size, r.directory_end);
        if (start > r.directory_offset && local_at(start - r.directory_offset))
            return start - r.directory_offset;
    }
    // Look for a plausible local header within the stub's reach.
    const std::uint64_t limit = std::min<std::uint64_t>(in.size(), kMaxStubLength);
    std::vector<unsigned char> chunk(kScanChunk + kLocalHeaderSize);
    for (std::uint64_t at = 0; at < limit; at += kScanChunk) {
        in.seek(at);
        std::size_t got = in.read(chunk.data(), chunk.size());
        for (std::size_t i = 0; i + kLocalHeaderSize <= got && i < kScanChunk; ++i) {
            const unsigned char* h = &chunk[i];
            if (h[0] != 'P' || le32(h) != kLocalSig) continue;
            // Version needed is a small number and a member has a name.
            if (le16(h + 4) <= 0x3FF && le16(h + 26) != 0) return at + i;
        }
    }
    return std::nullopt;
}

struct LocalSizes {
    std::uint64_t compressed;
    bool zip64; // the header carries a Zip64 extra field: descriptors hold 8-byte sizes
};

LocalSizes sizes_from_extra(const unsigned char* extra, std::size_t len, std::uint32_t compressed,
                            std::uint32_t uncompressed) {
    LocalSizes s{compressed, false};
    std::size_t at = 0;
    while (len - at >= 4) {
        const std::uint16_t id = le16(extra + at);
        const std::size_t field_len = le16(extra + at + 2);
        if (field_len > len - at - 4) break;
        if (id == kZip64ExtraId) {
            s.zip64 = true;
            std::size_t f = at + 4;
            const std::size_t f_end = f + field_len;
            if (uncompressed == kSizeInZip64 && f_end - f >= 8) f += 8;
            if (compressed == kSizeInZip64 && f_end - f >= 8) s.compressed = le64(extra + f);
            break;
        }
        at += 4 + field_len;
    }
    return s;
}

// The length of the data descriptor at offset at: with or without its signature, with 4- or
// 8-byte sizes. The form whose following bytes begin a record (or the end of the file) wins.
std::uint64_t descriptor_length(ArchiveStream& in, std::uint64_t at, bool zip64) {
    unsigned char w[kDescriptorWindow] = {};
    in.seek(at);
    const std::size_t got = in.read(w, sizeof w);
    const std::size_t sig = le32(w) == kDescriptorSig ? 4 : 0;
    const std::size_t wide = sig + 4 + 16, narrow = sig + 4 + 8;
    const std::size_t first = zip64 ? wide : narrow, second = zip64 ? narrow : wide;
    auto followed_well = [&](std::size_t len) {
        if (at + len == in.size()) return true;
        return len + 4 <= got && is_record_after_member(w + len);
    };
    if (followed_well(first)) return first;
    if (followed_well(second)) return second;
    return first;
}

// For a member whose sizes are known only to its data descriptor: finds the descriptor by its
// signature and the compressed size it records, which must equal its distance from the start
// of the data. Returns the offset after the descriptor, or nothing when none is found.
std::optional<std::uint64_t> find_descriptor_end(ArchiveStream& in, std::uint64_t data_at,
                                                 bool zip64) {
    std::vector<unsigned char> chunk(kScanChunk + kDescriptorWindow);
    for (std::uint64_t at = data_at; at < in.size(); at += kScanChunk) {
        in.seek(at);
        const std::size_t got = in.read(chunk.data(), chunk.size());
        const std::size_t scan_to = std::min(got, kScanChunk);
        for (std::size_t i = 0; i < scan_to; ++i) {
            const void* hit = std::memchr(&chunk[i], 'P', scan_to - i);
            if (!hit) break;
            i = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - chunk.data());
            if (got - i < 16 || le32(&chunk[i]) != kDescriptorSig) continue;
            const std::uint64_t distance = at + i - data_at;
            auto ends_here = [&](std::size_t len, std::uint64_t recorded) {
                if (recorded != distance) return false;
                if (at + i + len == in.size()) return true;
                return i + len + 4 <= got && is_record_after_member(&chunk[i + len]);
            };
            const bool narrow_ok = ends_here(16, le32(&chunk[i + 8]));
            const bool wide_ok = got - i >= 24 && ends_here(24, le64(&chunk[i + 8]));
            if (zip64 && wide_ok) return at + i + 24;
            if (narrow_ok) return at + i + 16;
            if (wide_ok) return at + i + 24;
        }
    }
    return std::nullopt;
}

void walk_local_headers(CatalogWriter& out, std::string_view prefix, ArchiveStream& in,
                        const EndRecord& r) {
    std::optional<std::uint64_t> first = find_first_local_header(in, r);
    if (!first) return;
    in.seek(*first);
    std::vector<unsigned char> name, extra;
    for (;;) {
        progress_pump();
        const std::uint64_t header_at = in.tell();
        unsigned char h[kLocalHeaderSize];
        // A header cut short by the end of the file is left out.
        if (!in.read_exact(h, sizeof h) || le32(h) != kLocalSig) return;
        const std::uint16_t flags = le16(h + 6);
        const std::uint32_t compressed = le32(h + 18);
        const std::uint32_t uncompressed = le32(h + 22);
        const std::uint16_t name_len = le16(h + 26);
        const std::uint16_t extra_len = le16(h + 28);

        name.resize(name_len);
        if (!in.read_exact(name.data(), name_len)) return;
        extra.resize(extra_len);
        // A member whose extra field is cut short keeps its name, read as a legacy name.
        const bool extra_whole = in.read_exact(extra.data(), extra_len);
        emit_member(
            out, prefix,
            member_name(flags, name.data(), name_len, extra.data(), extra_whole ? extra_len : 0));
        if (!extra_whole) return;
        const LocalSizes sizes =
            sizes_from_extra(extra.data(), extra_len, compressed, uncompressed);
        const std::uint64_t data_at = in.tell();
        std::uint64_t next;
        if ((flags & kFlagDescriptor) && sizes.compressed == 0) {
            std::optional<std::uint64_t> end = find_descriptor_end(in, data_at, sizes.zip64);
            if (!end) return;
            next = *end;
        } else {
            if (sizes.compressed > in.size() - data_at) return;
            next = data_at + sizes.compressed;
            if (flags & kFlagDescriptor) next += descriptor_length(in, next, sizes.zip64);
        }
        if (next <= header_at || !in.seek(next)) return;
    }
}

} // namespace

void ListZipArchive(CatalogWriter& out, std::string_view prefix, ArchiveStream& in) {
    progress_show_path(prefix);
    const EndRecord end = find_end_record(in);
    if (list_central_directory(out, prefix, in, end)) return;
    walk_local_headers(out, prefix, in, end);
}

} // namespace qv
