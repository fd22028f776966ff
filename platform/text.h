// Quillvane: text operations of the platform: ANSI lower-casing and the locale's collation.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Lower case of the 26 ASCII letters only; every other byte unchanged.
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The lower-casing the query gets: the text decoded in the locale's encoding (UTF-8), every
// letter that has a lower-case form lowered, encoded again. Bytes that do not decode stay.
std::string ansi_lower(std::string_view text);

// The results list order: the locale's collation, case-sensitive, with a byte comparison as
// the tie-break so that identical texts always sort next to each other. <0, 0, >0.
int locale_compare(std::string_view a, std::string_view b);

} // namespace qv
