// Quillvane: a fast search of catalog text for one lower-cased word, ignoring the case of A-Z.
#include "search/word_finder.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_SEARCH_X86 1
#endif

namespace qv {

namespace {

// How often a byte turns up in catalog text, roughly (higher is more common): backslashes,
// dots and spaces everywhere, digits in most file names (numbered photos, versions, dates),
// letters by their frequency in names, the rest seldom. Case folded: a letter counts for both
// of its cases. The two rarest bytes of a word are the ones the fast loop looks at, so that
// few places need the whole word checked.
int byte_commonness(unsigned char c) {
    static const char kLetters[] = "etaoinsrhldcumfpgwybvkxjqz"; // most common first
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c == '\\') return 100;
    if (c == '.' || c == ':' || c == ' ') return 90;
    if (c >= '0' && c <= '9') return 75;
    if (const char* at = std::strchr(kLetters, c); at && c != 0)
        return 80 - static_cast<int>(at - kLetters) * 2;
    if (c == '_' || c == '-') return 35;
    if (c >= 0x80) return 20;
    return 10;
}

} // namespace

WordFinder::WordFinder(std::string_view word) : word_(word), fold_or_(word.size(), '\0') {
    for (std::size_t i = 0; i < word_.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(word_[i]);
        if (c >= 'A' && c <= 'Z') never_ = true; // a lowered text never holds these
        if (c >= 'a' && c <= 'z') fold_or_[i] = 0x20;
    }
    if (word_.size() < 2) return;
    // The rarest position first, then the rarest other position; ties go to the later
    // position, whose byte tells more about the rest of the word.
    auto rank = [&](std::size_t i) {
        return byte_commonness(static_cast<unsigned char>(word_[i]));
    };
    std::size_t a = word_.size() - 1;
    for (std::size_t i = word_.size(); i-- > 0;)
        if (rank(i) < rank(a)) a = i;
    std::size_t b = a == 0 ? 1 : 0;
    for (std::size_t i = word_.size(); i-- > 0;)
        if (i != a && rank(i) < rank(b)) b = i;
    if (b != a && rank(b) == rank(a) && word_[a] == word_[b]) {
        // Two places of the same byte test almost the same thing: prefer the word's ends.
        a = 0;
        b = word_.size() - 1;
    }
    probe1_ = a < b ? a : b;
    probe2_ = a < b ? b : a;
}

bool WordFinder::matches_at(const char* p) const {
    const std::size_t n = word_.size();
    const char* w = word_.data();
    const char* m = fold_or_.data();
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        std::uint64_t t, f, x;
        std::memcpy(&t, p + k, 8);
        std::memcpy(&f, m + k, 8);
        std::memcpy(&x, w + k, 8);
        if ((t | f) != x) return false;
    }
    for (; k < n; ++k)
        if (static_cast<char>(p[k] | m[k]) != w[k]) return false;
    return true;
}

const char* WordFinder::find_scalar(const char* from, const char* end) const {
    const std::size_t n = word_.size();
    if (static_cast<std::size_t>(end - from) < n) return end;
    const char c1 = word_[probe1_], o1 = fold_or_[probe1_];
    for (const char* s = from; s + n <= end; ++s)
        if (static_cast<char>(s[probe1_] | o1) == c1 && matches_at(s)) return s;
    return end;
}

#ifdef QV_SEARCH_X86

namespace {

// The vector loops: each returns the first match, or nullptr when the text left over at *rest
// is too short for another block (those positions are then checked one by one).
struct Probes {
    std::size_t n, i1, i2;
    char c1, o1, c2, o2;
};

__attribute__((target("avx2"))) const char* find_avx2(const WordFinder& finder, const Probes& q,
                                                      const char* p, const char* end,
                                                      const char** rest) {
    const __m256i v1 = _mm256_set1_epi8(q.c1), f1 = _mm256_set1_epi8(q.o1);
    const __m256i v2 = _mm256_set1_epi8(q.c2), f2 = _mm256_set1_epi8(q.o2);
    // Every start position of a block leaves room for the whole word before end.
    while (static_cast<std::size_t>(end - p) >= q.n + 31) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + q.i1));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + q.i2));
        a = _mm256_cmpeq_epi8(_mm256_or_si256(a, f1), v1);
        b = _mm256_cmpeq_epi8(_mm256_or_si256(b, f2), v2);
        auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(a, b)));
        while (mask) {
            const char* s = p + __builtin_ctz(mask);
            if (finder.matches_at(s)) return s;
            mask &= mask - 1;
        }
        p += 32;
    }
    *rest = p;
    return nullptr;
}

const char* find_sse2(const WordFinder& finder, const Probes& q, const char* p, const char* end,
                      const char** rest) {
    const __m128i v1 = _mm_set1_epi8(q.c1), f1 = _mm_set1_epi8(q.o1);
    const __m128i v2 = _mm_set1_epi8(q.c2), f2 = _mm_set1_epi8(q.o2);
    while (static_cast<std::size_t>(end - p) >= q.n + 15) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + q.i1));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + q.i2));
        a = _mm_cmpeq_epi8(_mm_or_si128(a, f1), v1);
        b = _mm_cmpeq_epi8(_mm_or_si128(b, f2), v2);
        auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(a, b)));
        while (mask) {
            const char* s = p + __builtin_ctz(mask);
            if (finder.matches_at(s)) return s;
            mask &= mask - 1;
        }
        p += 16;
    }
    *rest = p;
    return nullptr;
}

bool have_avx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

} // namespace

#endif

const char* WordFinder::find(const char* from, const char* end) const {
    if (word_.empty()) return from;
    if (never_ || from >= end) return end;
#ifdef QV_SEARCH_X86
    const Probes q{word_.size(),      probe1_,        probe2_,          word_[probe1_],
                   fold_or_[probe1_], word_[probe2_], fold_or_[probe2_]};
    const char* rest = from;
    const char* hit =
        have_avx2() ? find_avx2(*this, q, from, end, &rest) : find_sse2(*this, q, from, end, &rest);
    if (hit) return hit;
    return find_scalar(rest, end);
#else
    return find_scalar(from, end);
#endif
}

} // namespace qv
