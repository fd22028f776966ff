// Quillvane: a fast search of catalog text for one lower-cased word, ignoring the case of A-Z.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// Finds a word in raw catalog bytes the way the matcher compares: a byte of the text matches a
// byte of the word when the text byte, with only A to Z lowered, equals it. The word is expected
// lower-cased already; a word that holds one of A to Z can never match and is never found.
//
// The search looks at two rare bytes of the word 32 (or 16) text positions at a time and checks
// the whole word only where both agree, which runs at close to memory speed on catalog text.
class WordFinder {
  public:
    explicit WordFinder(std::string_view word);

    // The first position p in [from, end) where the word occurs, whole within [from, end), or
    // end when there is none. An empty word occurs at from.
    const char* find(const char* from, const char* end) const;

    // Whether the word occurs in text.
    bool occurs_in(std::string_view text) const {
        const char* end = text.data() + text.size();
        return word_.empty() || find(text.data(), end) != end;
    }

    const std::string& word() const { return word_; }

    // Whether the word stands at p; p must have the word's length of text after it.
    bool matches_at(const char* p) const;

  private:
    const char* find_scalar(const char* from, const char* end) const;

    std::string word_;
    std::string fold_or_; // per byte of the word: 0x20 where the word has a to z, else 0
    std::size_t probe1_ = 0,
                probe2_ = 0; // the two rarest positions of the word (probe1_ < probe2_)
    bool never_ = false;     // the word holds A to Z: no text can match it
};

} // namespace qv
