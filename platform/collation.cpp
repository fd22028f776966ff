// Quillvane: the collation of the user's LC_COLLATE: sort keys and comparisons of 8-bit text.
#include "platform/collation.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unicode/ucol.h>
#include <vector>

#include "platform/text.h"

namespace qv {

std::string collation_locale_name() {
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return "C";
}

bool is_byte_order_locale(std::string_view name) {
    if (name == "C" || name == "POSIX") return true;
    // C.UTF-8, C.utf8, and the same with a modifier.
    return name.size() > 1 && name[0] == 'C' && (name[1] == '.' || name[1] == '@');
}

namespace {

// The text as UTF-16 for the collator; a byte that does not begin a valid UTF-8 sequence
// reads as U+FFFD. Short texts stay in the fixed buffer.
class Utf16Text {
  public:
    explicit Utf16Text(std::string_view text) {
        UChar* out = fixed_;
        if (text.size() > std::size(fixed_)) {
            heap_.resize(text.size()); // never more units than bytes
            out = heap_.data();
        }
        data_ = out;
        std::size_t i = 0;
        while (i < text.size()) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x80) {
                *out++ = c;
                ++i;
                continue;
            }
            char32_t cp;
            const std::size_t len = decode_utf8(text.substr(i), cp);
            if (len == 0) {
                *out++ = 0xFFFD;
                ++i;
            } else if (cp < 0x10000) {
                *out++ = static_cast<UChar>(cp);
                i += len;
            } else {
                *out++ = static_cast<UChar>(0xD7C0 + (cp >> 10));
                *out++ = static_cast<UChar>(0xDC00 | (cp & 0x3FF));
                i += len;
            }
        }
        length_ = static_cast<int32_t>(out - data_);
    }
    Utf16Text(const Utf16Text&) = delete;
    Utf16Text& operator=(const Utf16Text&) = delete;

    const UChar* data() const { return data_; }
    int32_t length() const { return length_; }

  private:
    UChar fixed_[512];
    std::vector<UChar> heap_;
    const UChar* data_;
    int32_t length_;
};

// The byte order of the C locale's strcasecmp: A to Z lowered, then unsigned bytes.
int compare_ascii_folded(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(ascii_lower(a[i]));
        const auto y = static_cast<unsigned char>(ascii_lower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

} // namespace

struct Collator::Impl {
    UCollator* collator = nullptr; // none: a byte-order locale
};

Collator::Collator(std::string_view locale_name, Case letter_case)
    : locale_name_(locale_name), case_(letter_case), impl_(std::make_unique<Impl>()) {
    if (is_byte_order_locale(locale_name)) return;
    // ICU wants the language and territory only: "sv_SE.UTF-8" and "de_DE@euro" name sv_SE
    // and de_DE. A name ICU does not know opens its root collation.
    const std::string icu_name(locale_name.substr(0, locale_name.find_first_of(".@")));
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(icu_name.c_str(), &status);
    if (U_FAILURE(status) || !collator) {
        if (collator) ucol_close(collator);
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);
        if (U_FAILURE(status) || !collator) {
            if (collator) ucol_close(collator);
            return; // no collation data at all: byte order is all that is left
        }
    }
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_STRENGTH,
                      letter_case == Case::Sensitive ? UCOL_TERTIARY : UCOL_SECONDARY, &status);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) {
        ucol_close(collator);
        return;
    }
    impl_->collator = collator;
}

Collator::~Collator() {
    if (impl_->collator) ucol_close(impl_->collator);
}

bool Collator::byte_order() const {
    return impl_->collator == nullptr;
}

bool Collator::append_key(std::string_view text, std::string& out) const {
    if (text.empty()) return true;
    if (!impl_->collator) {
        if (case_ == Case::Sensitive) {
            out.append(text);
            return true;
        }
        const std::size_t at = out.size();
        out.append(text);
        std::transform(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(),
                       out.begin() + static_cast<std::ptrdiff_t>(at), ascii_lower);
        return false;
    }
    const Utf16Text units(text);
    const std::size_t at = out.size();
    std::size_t room = 16 + 3 * static_cast<std::size_t>(units.length());
    for (;;) {
        out.resize(at + room);
        const int32_t need = ucol_getSortKey(impl_->collator, units.data(), units.length(),
                                             reinterpret_cast<uint8_t*>(out.data() + at),
                                             static_cast<int32_t>(room));
        if (need <= 0) { // cannot happen with a valid collator: the tie-break decides alone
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

int Collator::compare(std::string_view a, std::string_view b) const {
    int c;
    if (!impl_->collator) {
        c = case_ == Case::Sensitive ? 0 : compare_ascii_folded(a, b);
    } else {
        const Utf16Text ua(a), ub(b);
        c = ucol_strcoll(impl_->collator, ua.data(), ua.length(), ub.data(), ub.length());
    }
    if (c != 0) return sign(c);
    return sign(a.compare(b));
}

const Collator& current_collator(Collator::Case letter_case) {
    thread_local std::unique_ptr<Collator> open[2];
    std::unique_ptr<Collator>& slot = open[letter_case == Collator::Case::Sensitive ? 0 : 1];
    const std::string name = collation_locale_name();
    if (!slot || slot->locale_name() != name) slot = std::make_unique<Collator>(name, letter_case);
    return *slot;
}

} // namespace qv
