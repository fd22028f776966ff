// Quillvane: text operations of the platform: ANSI lower-casing and the locale's collation.
#include "platform/text.h"

#include <QString>

#include "platform/collation.h"

namespace qv {

std::size_t decode_utf8(std::string_view text, char32_t& code_point) {
    if (text.empty()) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char c = s[0];
    std::size_t len;
    char32_t min;
    if (c < 0x80) {
        code_point = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        min = 0x10000;
    } else
        return 0;
    if (len > text.size()) return 0;
    char32_t cp = c & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    code_point = cp;
    return len;
}

std::string ansi_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp;
        const std::size_t len = decode_utf8(text.substr(i), cp);
        if (len == 0) { // not valid in the locale's encoding: kept as it is
            out += text[i];
            ++i;
        } else if (len == 1) {
            out += ascii_lower(text[i]);
            ++i;
        } else {
            // Built from its UTF-16 units, not decoded again: a decoder would take U+FEFF at
            // the start of its input for a byte-order mark and drop it.
            const char16_t units[2] = {cp < 0x10000 ? char16_t(cp) : char16_t(0xD7C0 + (cp >> 10)),
                                       char16_t(0xDC00 | (cp & 0x3FF))};
            const QString ch(reinterpret_cast<const QChar*>(units), cp < 0x10000 ? 1 : 2);
            out += ch.toLower().toStdString();
            i += len;
        }
    }
    return out;
}

int locale_compare(std::string_view a, std::string_view b) {
    return current_collator(Collator::Case::Sensitive).compare(a, b);
}

} // namespace qv
