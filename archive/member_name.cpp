// Quillvane: member names of archives made on other desktops, turned into the catalog's UTF-8.
#include "archive/member_name.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>
#include <vector>

#include "platform/text.h"

namespace qv {

namespace {

// DOS archivers stored names in the OEM code page of the machine, which Windows still picks by
// the language of the system locale. Languages not named here get the English one.
struct LanguageCodePage {
    const char* language; // the language part of a locale name, as in "pt" of "pt_BR.UTF-8"
    const char* code_page;
};

constexpr LanguageCodePage kOemCodePages[] = {
    // Western European
    {"af", "ibm-850"},
    {"br", "ibm-850"},
    {"ca", "ibm-850"},
    {"cy", "ibm-850"},
    {"da", "ibm-850"},
    {"de", "ibm-850"},
    {"es", "ibm-850"},
    {"eu", "ibm-850"},
    {"fi", "ibm-850"},
    {"fo", "ibm-850"},
    {"fr", "ibm-850"},
    {"fy", "ibm-850"},
    {"ga", "ibm-850"},
    {"gd", "ibm-850"},
    {"gl", "ibm-850"},
    {"is", "ibm-850"},
    {"it", "ibm-850"},
    {"lb", "ibm-850"},
    {"nb", "ibm-850"},
    {"nl", "ibm-850"},
    {"nn", "ibm-850"},
    {"no", "ibm-850"},
    {"oc", "ibm-850"},
    {"pt", "ibm-850"},
    {"rm", "ibm-850"},
    {"sv", "ibm-850"},
    {"wa", "ibm-850"},
    // Central European
    {"bs", "ibm-852"},
    {"cs", "ibm-852"},
    {"hr", "ibm-852"},
    {"hu", "ibm-852"},
    {"pl", "ibm-852"},
    {"ro", "ibm-852"},
    {"sk", "ibm-852"},
    {"sl", "ibm-852"},
    {"sq", "ibm-852"},
    // Cyrillic
    {"be", "ibm-866"},
    {"bg", "ibm-866"},
    {"kk", "ibm-866"},
    {"ky", "ibm-866"},
    {"mk", "ibm-866"},
    {"ru", "ibm-866"},
    {"tg", "ibm-866"},
    {"tt", "ibm-866"},
    {"uk", "ibm-866"},
    {"sr", "ibm-855"},
    // Baltic
    {"et", "ibm-775"},
    {"lt", "ibm-775"},
    {"lv", "ibm-775"},
    // Others with a DOS code page of their own
    {"el", "ibm-737"},
    {"tr", "ibm-857"},
    {"az", "ibm-857"},
    {"he", "ibm-862"},
    {"yi", "ibm-862"},
    {"ar", "ibm-720"},
    {"fa", "ibm-720"},
    {"ur", "ibm-720"},
    {"th", "windows-874"},
    {"vi", "windows-1258"},
    // East Asian double-byte code pages
    {"ja", "windows-932"},
    {"ko", "windows-949"},
};
constexpr const char* kEnglishCodePage = "ibm-437";
constexpr const char* kSimplifiedChinese = "windows-936";
constexpr const char* kTraditionalChinese = "windows-950";

std::string g_override;

std::string language_of(std::string_view locale) {
    const std::size_t end = locale.find_first_of("_.@");
    std::string language(locale.substr(0, end));
    for (char& c : language)
        c = ascii_lower(c);
    return language;
}

// Bytes a code page does not assign, or a lead byte without its trail byte, read as U+FFFD:
// ICU's own substitute for single-byte code pages is the control character U+001A.
void substitute_replacement_character(const void*, UConverterToUnicodeArgs* args, const char*,
                                      int32_t, UConverterCallbackReason reason, UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) return; // reset, close or clone: nothing to write
    *error = U_ZERO_ERROR;
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

// One converter per thread, reopened when the code page changes.
struct ConverterCache {
    std::string name;
    UConverter* converter = nullptr;
    ~ConverterCache() {
        if (converter) ucnv_close(converter);
    }
    UConverter* get(const std::string& wanted) {
        if (converter && name == wanted) return converter;
        if (converter) ucnv_close(converter);
        UErrorCode status = U_ZERO_ERROR;
        converter = ucnv_open(wanted.c_str(), &status);
        if (U_FAILURE(status)) {
            converter = nullptr;
        } else {
            ucnv_setToUCallBack(converter, substitute_replacement_character, nullptr, nullptr,
                                nullptr, &status);
        }
        name = wanted;
        return converter;
    }
};

bool is_converter(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name.c_str(), &status);
    if (c) ucnv_close(c);
    return U_SUCCESS(status) && c;
}

// Without a converter (an ICU without its data) the bytes beyond ASCII read as "?", so the
// name is still valid UTF-8.
std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        out += c < 0x80 ? char(c) : '?';
    }
    return out;
}

} // namespace

bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t min, cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
        i += len;
    }
    return true;
}

std::string oem_code_page_for_locale(std::string_view locale) {
    const std::string language = language_of(locale);
    if (language == "zh") {
        // Taiwan, Hong Kong and Macau write traditional characters (Big5, code page 950).
        for (std::string_view region : {"_TW", "_HK", "_MO"})
            if (locale.find(region) != std::string_view::npos) return kTraditionalChinese;
        return kSimplifiedChinese;
    }
    for (const LanguageCodePage& row : kOemCodePages)
        if (language == row.language) return row.code_page;
    return kEnglishCodePage;
}

std::string resolve_code_page(std::string_view name) {
    if (name.empty()) return {};
    std::string given(name);
    bool digits = true;
    for (char c : given)
        digits = digits && c >= '0' && c <= '9';
    if (digits) {
        // A bare number is a DOS or Windows code page: ICU knows most as "cpNNN", the rest by
        // the name of their vendor.
        for (const char* form : {"cp", "ibm-", "windows-"}) {
            std::string candidate = form + given;
            if (is_converter(candidate)) return candidate;
        }
        return {};
    }
    return is_converter(given) ? given : std::string();
}

void set_code_page_override(std::string converter_name) {
    g_override = std::move(converter_name);
}

std::string member_code_page() {
    if (!g_override.empty()) return g_override;
    if (const char* chosen = std::getenv(kCodePageVariable); chosen && *chosen) {
        std::string resolved = resolve_code_page(chosen);
        if (!resolved.empty()) return resolved;
    }
    // The locale the character set comes from, as the C library finds it.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return oem_code_page_for_locale(value);
    return kEnglishCodePage;
}

std::string legacy_member_name(std::string_view stored) {
    if (is_valid_utf8(stored)) return std::string(stored);
    thread_local ConverterCache cache;
    UConverter* converter = cache.get(member_code_page());
    if (!converter) return replace_invalid_utf8(stored);
    ucnv_reset(converter);

    // Every byte gives at most one UTF-16 unit, or two for a character outside the BMP.
    std::vector<UChar> units(2 * stored.size() + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t unit_count = ucnv_toUChars(converter, units.data(), int32_t(units.size()),
                                             stored.data(), int32_t(stored.size()), &status);
    if (U_FAILURE(status)) return replace_invalid_utf8(stored);

    std::string out(std::size_t(unit_count) * 3, '\0');
    int32_t out_len = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), int32_t(out.size()), &out_len, units.data(), unit_count, 0xFFFD,
                       nullptr, &status);
    if (U_FAILURE(status)) return replace_invalid_utf8(stored);
    out.resize(std::size_t(out_len));
    return out;
}

} // namespace qv
