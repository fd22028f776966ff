// Quillvane: the numeric fields of TAR headers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// One digit "0" to "9" (the digits of TAR's numeric fields, and of the multi-volume suffixes the
// archive kinds recognise).
inline bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}

// The number written as digits in the first width bytes of text, read as octal. Leading spaces,
// NULs and zeros are passed over; after the first nonzero digit any byte that is not a digit
// (IsDigitChar) ends the number. "8" and "9" count as the digit values 8 and 9. 64-bit: twelve
// digits cannot overflow it.
std::uint64_t ParseOctal(const char* text, std::size_t width);

// A TAR size field (12 bytes): octal text as ParseOctal reads it, or, when the first byte has its
// high bit set, the base-256 form (the remaining bytes a big-endian number). Returns false for a
// negative base-256 value; a value too large for 64 bits gives UINT64_MAX.
bool ParseTarSize(const char* field, std::size_t width, std::uint64_t& size);

// Whether a 512-byte block reads as a TAR header block: not the end marker (a NUL first byte),
// and its checksum field matches its bytes.
bool IsTarHeader(const char* block);

} // namespace qv
