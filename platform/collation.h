// Quillvane: the collation of the user's LC_COLLATE: sort keys and comparisons of 8-bit text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv {

// The locale whose collation orders text, read from the environment as the C library reads it
// for LC_COLLATE: LC_ALL, else LC_COLLATE, else LANG, the first one set and not empty; "C" when
// none is. The language of messages (LC_MESSAGES, LANGUAGE) plays no part.
std::string collation_locale_name();

// True for the locales whose collation is plain byte order (strcmp): C, POSIX and C.UTF-8 in
// any of its spellings. For UTF-8 text byte order is code-point order.
bool is_byte_order_locale(std::string_view locale_name);

// One locale's collation of 8-bit text in the locale's encoding (UTF-8). Keys compare as plain
// bytes; key order, with the text's own bytes as the tie-break, is the collation's order, which
// is total: texts that collate equal stand in byte order, identical texts next to each other.
//
// Case-sensitive: the locale's ICU collator at tertiary strength, punctuation not ignored, no
// numeric mode, bytes that are not UTF-8 read as U+FFFD; in a byte-order locale the key is the
// text itself. Case-ignored (the list orders): the same collator at secondary strength, so that
// letters that differ only in case (and width) collate equal while accents still count; in a
// byte-order locale the text with A to Z lowered, as strcasecmp compares in the C locale. A
// locale ICU does not know collates as ICU's root collation. The empty text sorts first.
//
// The const members may be used from several threads at once.
class Collator {
  public:
    enum class Case { Sensitive, Ignored };

    // The collation of the given locale (a name as LC_COLLATE holds it, "sv_SE.UTF-8").
    Collator(std::string_view locale_name, Case letter_case);
    ~Collator();
    Collator(const Collator&) = delete;
    Collator& operator=(const Collator&) = delete;

    const std::string& locale_name() const { return locale_name_; }
    Case letter_case() const { return case_; }
    // True when the collation is byte order (A to Z folded when case is ignored).
    bool byte_order() const;

    // Appends the sort key of text to out. Returns true when the key is the text's own bytes,
    // so that equal keys of two such texts mean equal texts.
    bool append_key(std::string_view text, std::string& out) const;

    // <0, 0, >0: the collation's order with the byte tie-break; 0 only for identical texts.
    int compare(std::string_view a, std::string_view b) const;

  private:
    struct Impl;
    std::string locale_name_;
    Case case_;
    std::unique_ptr<Impl> impl_;
};

// The collator of the current collation_locale_name() for this thread, opened again when the
// environment names another locale.
const Collator& current_collator(Collator::Case letter_case);

} // namespace qv
