// Quillvane tests: the code page of legacy member names and their decoding into UTF-8.
#include <gtest/gtest.h>
#include <string>

#include "archive/member_name.h"
#include "lister_support.h"

namespace qv::test {
namespace {

struct LocaleRow {
    const char* locale;
    const char* code_page;
};

// Checks each row twice: by passing the locale string directly, then through the environment.
// NameLocale clears the code page variable there, so only the locale decides.
TEST(MemberName, OemCodePageOfTheLocalesLanguage) {
    // The language picks the page, and for zh the region too: zh_CN gives 936, zh_TW 950. Charset
    // and modifier suffixes have no effect, so uk_UA.KOI8-U still gives ibm-866.
    const LocaleRow rows[] = {
        {"C", "ibm-437"},
        {"POSIX", "ibm-437"},
        {"en_US.UTF-8", "ibm-437"},
        {"de_DE.UTF-8", "ibm-850"},
        {"fr_CA.UTF-8", "ibm-850"},
        {"pt_BR", "ibm-850"},
        {"pl_PL.UTF-8", "ibm-852"},
        {"ru_RU.UTF-8", "ibm-866"},
        {"uk_UA.KOI8-U", "ibm-866"},
        {"el_GR.UTF-8", "ibm-737"},
        {"tr_TR.UTF-8", "ibm-857"},
        {"he_IL.UTF-8", "ibm-862"},
        {"ja_JP.UTF-8", "windows-932"},
        {"ko_KR.UTF-8", "windows-949"},
        {"zh_CN.UTF-8", "windows-936"},
        {"zh_TW.UTF-8", "windows-950"},
        {"zh_HK.UTF-8", "windows-950"},
        {"sr_RS@latin", "ibm-855"},
        {"xx_YY.UTF-8", "ibm-437"}, // a language without a code page of its own
    };
    for (const LocaleRow& row : rows) {
        EXPECT_EQ(oem_code_page_for_locale(row.locale), row.code_page) << row.locale;
        NameLocale locale(row.locale);
        EXPECT_EQ(member_code_page(), row.code_page) << row.locale;
    }
}

// Precedence runs from the override through the variable to the locale; de_DE alone would give
// ibm-850.
TEST(MemberName, CodePageSettingsWinInTheirOrder) {
    NameLocale locale("de_DE.UTF-8", "cp932");
    EXPECT_EQ(member_code_page(), "cp932");
    set_code_page_override("ibm-866");
    EXPECT_EQ(member_code_page(), "ibm-866");
    // An empty override hands the choice back to the variable. It is also needed as cleanup, since
    // NameLocale restores only the environment and the override would reach later tests.
    set_code_page_override("");
    EXPECT_EQ(member_code_page(), "cp932");
    // Numbers name DOS and Windows code pages; ICU's own names and aliases are taken as given.
    EXPECT_EQ(resolve_code_page("850"), "cp850");
    EXPECT_EQ(resolve_code_page("720"), "ibm-720");
    EXPECT_EQ(resolve_code_page("Shift_JIS"), "Shift_JIS");
    // An unknown number, an unknown name and an empty setting all give an empty string.
    EXPECT_EQ(resolve_code_page("99999"), "");
    EXPECT_EQ(resolve_code_page("no-such-code-page"), "");
    EXPECT_EQ(resolve_code_page(""), "");
}

struct NameRow {
    const char* what;
    const char* locale;
    std::string stored;
    std::string expected;
};

// The rows cover both paths: valid UTF-8 passes through unchanged, anything else is decoded from
// the locale's page. In the 0x5C row the bytes 95 5C 5C 78 become one character, a real backslash
// and x, so the trail byte is not taken for a separator.
TEST(MemberName, LegacyNamesBecomeUtf8) {
    const NameRow rows[] = {
        {"ASCII stays", "ja_JP.UTF-8", "docs\\a.txt", "docs\\a.txt"},
        {"valid UTF-8 stays byte for byte", "C", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"CP437 box drawing and accents", "C", "\x82\xC9\x8A", "\xC3\xA9\xE2\x95\x94\xC3\xA8"},
        {"an overlong form is no UTF-8", "C", "\xC0\xAF", "\xE2\x94\x94\xC2\xBB"},
        {"CP866", "ru_RU.UTF-8", "\x8F\xE0\xA8", "\xD0\x9F\xD1\x80\xD0\xB8"},
        {"CP932 with a 0x5C trail byte", "ja_JP.UTF-8", "\x95\x5C\\x", "\xE8\xA1\xA8\\x"},
        {"a CP932 lead byte without its trail reads as U+FFFD", "ja_JP.UTF-8", "a\x95",
         "a\xEF\xBF\xBD"},
    };
    for (const NameRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Has to exist before the name is decoded, because legacy_member_name takes no code page
        // argument.
        NameLocale locale(row.locale);
        const std::string name = legacy_member_name(row.stored);
        EXPECT_EQ(name, row.expected);
        // Holds for broken input as well, such as the lone lead byte.
        EXPECT_TRUE(is_valid_utf8(name));
    }
    // Correct lead and continuation bits are not enough: these two would decode to U+D800 and
    // U+110000, while the four-byte form of U+1F600 is accepted.
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));     // a surrogate
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80")); // past U+10FFFF
    EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
}

} // namespace
} // namespace qv::test
