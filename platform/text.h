// Quillvane: text operations of the platform: ANSI lower-casing and the locale's collation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// Lower case of the 26 ASCII letters only; every other byte unchanged.
inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
inline char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Whether text ends with tail, the 26 ASCII letters compared without regard to case.
inline bool ends_with_folded(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    text.remove_prefix(text.size() - tail.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (ascii_lower(text[i]) != ascii_lower(tail[i])) return false;
    return true;
}

// The length of the valid UTF-8 sequence that text begins with (1 to 4), with its code point in
// code_point; 0 when text is empty or does not begin with one (overlong forms, surrogates and
// values above U+10FFFF are not valid).
std::size_t decode_utf8(std::string_view text, char32_t& code_point);

// The lower-casing the query gets: the text decoded in the locale's encoding (UTF-8), every
// letter that has a lower-case form lowered, encoded again. Every other code point, U+FEFF
// included, and every byte that does not decode stay as they are.
std::string ansi_lower(std::string_view text);

// The results list order: the collation of the user's LC_COLLATE (collation_locale_name()),
// case-sensitive, with a byte comparison as the tie-break so that identical texts always sort
// next to each other; byte order in the C locale. <0, 0, >0.
int locale_compare(std::string_view a, std::string_view b);

} // namespace qv
