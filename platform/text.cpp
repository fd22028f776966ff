// Quillvane: text operations of the platform: ANSI lower-casing and the locale's collation.
#include "platform/text.h"

#include <QString>
#include <cstring>

namespace qv {

namespace {

// Length of the valid UTF-8 sequence at s (at most n bytes), or 0 when it is not valid.
std::size_t utf8_sequence(const unsigned char* s, std::size_t n) {
    unsigned char c = s[0];
    std::size_t len;
    char32_t min;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) { len = 2; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { len = 4; min = 0x10000; }
    else return 0;
    if (len > n) return 0;
    char32_t cp = c & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

} // namespace

std::string ansi_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len = utf8_sequence(s + i, text.size() - i);
        if (len == 0) { // not valid in the locale's encoding: kept as it is
            out += char(s[i]);
            ++i;
        } else if (len == 1) {
            out += ascii_lower(char(s[i]));
            ++i;
        } else {
            QString ch = QString::fromUtf8(reinterpret_cast<const char*>(s + i), qsizetype(len));
            out += ch.toLower().toStdString();
            i += len;
        }
    }
    return out;
}

int locale_compare(std::string_view a, std::string_view b) {
    int c = QString::localeAwareCompare(QString::fromUtf8(a.data(), qsizetype(a.size())),
                                        QString::fromUtf8(b.data(), qsizetype(b.size())));
    if (c != 0) return c;
    int m = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (m != 0) return m;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace qv
