// Quillvane tests: the fast word search against a plain byte-by-byte search.
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "platform/text.h"
#include "search/word_finder.h"

using namespace qv;

namespace {

// The plain rule: the first p where every byte of the text, A to Z lowered, equals the word's.
std::size_t plain_find(std::string_view text, std::string_view word, std::size_t from) {
    for (std::size_t p = from; p + word.size() <= text.size(); ++p) {
        bool same = true;
        for (std::size_t k = 0; k < word.size() && same; ++k)
            same = ascii_lower(text[p + k]) == word[k];
        if (same) return p;
    }
    return text.size();
}

std::size_t fast_find(const WordFinder& finder, std::string_view text, std::size_t from) {
    return static_cast<std::size_t>(finder.find(text.data() + from, text.data() + text.size()) -
                                    text.data());
}

} // namespace

TEST(WordFinder, AgreesWithThePlainSearchEverywhere) {
    std::mt19937 rng(42);
    // A small alphabet makes partial matches common, which is what stresses the probes.
    const std::string alphabet = "aAbB\\.c:Zz \xc3\xa9\x01\x7f\xff";
    for (int round = 0; round < 4000; ++round) {
        std::string text(rng() % 200, ' ');
        for (char& c : text)
            c = alphabet[rng() % alphabet.size()];
        std::string word(1 + rng() % 12, ' ');
        for (char& c : word)
            c = ascii_lower(alphabet[rng() % alphabet.size()]);
        if (rng() % 3 == 0 && text.size() > word.size()) { // plant it, in mixed case
            std::size_t at = rng() % (text.size() - word.size() + 1);
            for (std::size_t k = 0; k < word.size(); ++k)
                text[at + k] = (rng() % 2) ? ascii_upper(word[k]) : word[k];
        }
        const WordFinder finder(word);
        for (std::size_t from = 0; from <= text.size(); from += 1 + rng() % 7)
            ASSERT_EQ(fast_find(finder, text, from), plain_find(text, word, from))
                << "round " << round << " from " << from;
    }
}

TEST(WordFinder, EdgesOfTheText) {
    const std::string text = std::string(100, 'q') + "ReadMe";
    EXPECT_EQ(fast_find(WordFinder("readme"), text, 0), 100u); // ends exactly at the end
    EXPECT_EQ(fast_find(WordFinder("readmex"), text, 0), text.size());
    EXPECT_EQ(fast_find(WordFinder("q"), text, 99), 99u);
    // A word holding a capital can never be in a lowered copy.
    EXPECT_EQ(fast_find(WordFinder("ReadMe"), text, 0), text.size());
    EXPECT_TRUE(WordFinder("").occurs_in(""));
    EXPECT_FALSE(WordFinder("a").occurs_in(""));
    // Only A to Z fold: "@" (0x40) and "`" (0x60) differ by the same bit but are not letters.
    EXPECT_FALSE(WordFinder("`").occurs_in(std::string(64, '@')));
    EXPECT_FALSE(WordFinder("[").occurs_in(std::string(64, '{')));
}
