// Quillvane: sort keys that order result captions exactly as locale_compare does.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv {

// Sorting a million captions with locale_compare would collate every pair again and again;
// instead each caption gets one sort key, and keys compare as plain bytes. Key order, with the
// caption bytes as the tie-break, is exactly locale_compare's order: the collator is the one
// Qt's locale-aware comparison uses for the default locale (case-sensitive, tertiary strength,
// punctuation not ignored, no numeric mode), or UTF-16 code unit order in the C locale or when
// the locale has no collator. An empty caption sorts before every other.
class CaptionCollator {
  public:
    // The collator of the default locale at the moment of construction.
    CaptionCollator();
    ~CaptionCollator();
    CaptionCollator(const CaptionCollator&) = delete;
    CaptionCollator& operator=(const CaptionCollator&) = delete;

    // Appends the sort key of caption (8-bit text in the locale's encoding) to out. Returns
    // true when the key is the caption's own bytes, so that equal keys of two such captions
    // mean equal captions.
    bool append_key(std::string_view caption, std::string& out) const;

    // <0, 0, >0 as locale_compare(a, b) would say, through the keys.
    int compare(std::string_view a, std::string_view b) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qv
