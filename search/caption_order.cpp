// Quillvane: sort keys that order result captions exactly as locale_compare does.
#include "search/caption_order.h"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <unicode/ucol.h>

namespace qv {

struct CaptionCollator::Impl {
    UCollator* collator = nullptr; // none: UTF-16 code unit order
};

CaptionCollator::CaptionCollator() : impl_(std::make_unique<Impl>()) {
    // Qt's locale-aware comparison uses no collator in the C locale (it compares UTF-16 code
    // units) and, elsewhere, an ICU collator opened for the locale's BCP 47 name with these
    // attributes. A locale ICU cannot open falls back to code unit order there too.
    const QLocale locale;
    if (locale.language() == QLocale::C) return;
    const QByteArray name = locale.bcp47Name().toLatin1().replace('-', '_');
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(name.constData(), &status);
    if (U_FAILURE(status) || !collator) {
        if (collator) ucol_close(collator);
        return;
    }
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) {
        ucol_close(collator);
        return;
    }
    impl_->collator = collator;
}

CaptionCollator::~CaptionCollator() {
    if (impl_->collator) ucol_close(impl_->collator);
}

bool CaptionCollator::append_key(std::string_view caption, std::string& out) const {
    // Empty captions compare below everything in Qt's comparison; an empty key does the same.
    if (caption.empty()) return true;
    const bool ascii = std::all_of(caption.begin(), caption.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!impl_->collator) {
        // UTF-16 code unit order. ASCII is its own key; otherwise each code unit is written
        // as UTF-8 writes a code point (lone surrogates as three bytes), which keeps byte order
        // equal to code unit order.
        if (ascii) {
            out.append(caption);
            return true;
        }
        const QString text =
            QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
        const std::size_t at = out.size();
        out.resize(at + 3 * static_cast<std::size_t>(text.size()));
        char* p = out.data() + at;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x80) {
                *p++ = static_cast<char>(u);
            } else if (u < 0x800) {
                *p++ = static_cast<char>(0xC0 | (u >> 6));
                *p++ = static_cast<char>(0x80 | (u & 0x3F));
            } else {
                *p++ = static_cast<char>(0xE0 | (u >> 12));
                *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                *p++ = static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        out.resize(static_cast<std::size_t>(p - out.data()));
        return false;
    }
    // The collator reads UTF-16: ASCII is widened in place, anything else decoded as
    // locale_compare decodes it (bytes that are not UTF-8 become U+FFFD).
    UChar widened[600];
    QString text;
    const UChar* units;
    int32_t length;
    if (ascii && caption.size() <= std::size(widened)) {
        for (std::size_t i = 0; i < caption.size(); ++i)
            widened[i] = static_cast<UChar>(caption[i]);
        units = widened;
        length = static_cast<int32_t>(caption.size());
    } else {
        text = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
        units = reinterpret_cast<const UChar*>(text.utf16());
        length = static_cast<int32_t>(text.size());
    }
    const std::size_t at = out.size();
    std::size_t room = 16 + 3 * static_cast<std::size_t>(length);
    for (;;) {
        out.resize(at + room);
        int32_t need = ucol_getSortKey(impl_->collator, units, length,
                                       reinterpret_cast<uint8_t*>(out.data() + at),
                                       static_cast<int32_t>(room));
        if (need <= 0) { // cannot happen for a valid collator; keep the caption's own order
            out.resize(at);
            return false;
        }
        if (static_cast<std::size_t>(need) <= room) {
            out.resize(at + static_cast<std::size_t>(need));
            return false;
        }
        room = static_cast<std::size_t>(need);
    }
}

int CaptionCollator::compare(std::string_view a, std::string_view b) const {
    std::string ka, kb;
    append_key(a, ka);
    append_key(b, kb);
    if (int c = ka.compare(kb)) return c;
    return a.compare(b);
}

} // namespace qv
