// Quillvane tests: the query's lower-casing and the locale's comparison of the results order.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <vector>

#include "platform/text.h"
#include "support/locales.h"

using namespace qv;
using qv::test::LocaleOrder;
using qv::test::UserLocale;

namespace {

// Converts through UTF-16, because ICU's UTF-8 writer takes UChar units: one unit up to U+FFFF, a
// surrogate pair above. U+1F600 becomes D83D DE00 and then four bytes, the longest result. The
// caller must leave out lone surrogates, which cannot be converted. The length, not a terminating
// zero, ends the string, so U+0000 gives one byte.
std::string utf8(char32_t cp) {
    UChar units[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(units, n, cp);
    char out[8];
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out, sizeof out, &len, units, n, &status);
    return std::string(out, std::size_t(len));
}

// The lower case ICU gives one code point on its own, as UTF-8 (full case mapping, no locale's
// special rules).
std::string icu_lower(char32_t cp) {
    UChar units[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(units, n, cp);
    // A full mapping can be longer than its source: U+0130 lowers to i plus U+0307, two units for
    // one.
    UChar lower[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t m = u_strToLower(lower, 8, units, n, "", &status);
    char out[32];
    int32_t len = 0;
    u_strToUTF8(out, sizeof out, &len, lower, m, &status);
    // ICU calls do nothing once status holds an error, so this one check covers both steps.
    return U_SUCCESS(status) ? std::string(out, std::size_t(len)) : std::string("?");
}

} // namespace

// Each code point is lowered alone, so rules that look at neighbouring letters play no part:
// U+03A3 must give the ordinary small sigma, not the word-final one.
TEST(AnsiLower, EveryCodePointComesOutAsItsLowerCase) {
    std::vector<std::string> wrong;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue; // not encodable
        const std::string text = utf8(cp);
        const std::string expected = icu_lower(cp);
        // The loop still visits the whole range after ten mismatches; the cap only keeps the
        // failure message short.
        if (ansi_lower(text) != expected && wrong.size() < 10)
            wrong.push_back("U+" + std::to_string(std::uint32_t(cp)) + " gave [" +
                            ansi_lower(text) + "], not [" + expected + "]");
    }
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST(AnsiLower, KeepsAByteOrderMarkAndBytesThatDoNotDecode) {
    struct Case {
        const char* text;
        const char* lowered;
    };
    // The literals are split where a letter such as B follows an escape, since \x takes in as many
    // hex digits as it finds and would swallow the B.
    const Case cases[] = {
        {"A\xef\xbb\xbf"
         "B",
         "a\xef\xbb\xbf"
         "b"}, // U+FEFF inside the text
        {"\xef\xbb\xbf"
         "A",
         "\xef\xbb\xbf"
         "a"},                                      // and at its start
        {"\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9"}, // ÉTÉ: accented capitals lowered too
        {"A\xff"
         "B\xc3",
         "a\xff"
         "b\xc3"},                          // an invalid byte, a cut-off sequence
        {"\xed\xa0\x80Z", "\xed\xa0\x80z"}, // an encoded surrogate is no character
        {"\xc0\xc1Q", "\xc0\xc1q"},         // nor is an overlong form
    };
    for (const Case& c : cases)
        EXPECT_EQ(ansi_lower(c.text), c.lowered) << c.text;
}

TEST(LocaleCompare, OrdersAsTheCollationOfLcCollateGives) {
    // An assertion rather than an expectation, because without the locales the orders below would
    // say nothing about the collation.
    ASSERT_EQ(qv::test::provide_test_locales(), std::vector<std::string>{})
        << "the test locales cannot be loaded (Debian's locales package gives their sources)";
    for (const LocaleOrder& row : qv::test::kCaptionOrders) {
        // Lives to the end of the loop body, so the sort and the comparisons of a row run while it
        // exists.
        UserLocale use(row.lang, row.lc_collate, row.lc_all, row.lc_messages);
        std::vector<std::string> got = qv::test::kOrderCaptions;
        std::sort(got.begin(), got.end(), [](const std::string& a, const std::string& b) {
            return locale_compare(a, b) < 0;
        });
        EXPECT_EQ(got, row.order) << describe(row);
        // Sorting alone would not show a tie or a lopsided result, so each neighbouring pair must
        // compare as less one way and greater the other.
        for (std::size_t i = 0; i + 1 < row.order.size(); ++i) {
            EXPECT_LT(locale_compare(row.order[i], row.order[i + 1]), 0)
                << describe(row) << " " << i;
            EXPECT_GT(locale_compare(row.order[i + 1], row.order[i]), 0)
                << describe(row) << " " << i;
            EXPECT_EQ(locale_compare(row.order[i], row.order[i]), 0) << describe(row) << " " << i;
        }
    }
}
