#pragma once

// Sixty-four characters of Newick text at a time: where its structural
// characters are and whether it holds only what a plain description may.

#include <cstddef>
#include <cstdint>

#include "newick_scan.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qesta {

struct NewickMarks {
    uint64_t structural;  // bit i: character i is '(' ')' ',' or ':'
    bool plain;           // every character is structural or of an edge length
};

namespace detail {

inline bool isStructural(char c) { return c == '(' || c == ')' || c == ',' || c == ':'; }

inline NewickMarks markWindowBytewise(const char* p) {
    NewickMarks marks{0, true};
    for (unsigned i = 0; i < 64; ++i) {
        if (isStructural(p[i]))
            marks.structural |= uint64_t(1) << i;
        else if (!isNewickClass(p[i], kNewickLengthChar))
            marks.plain = false;
    }
    return marks;
}

#if defined(__SSE2__)
// Marks of sixteen characters: the structural ones and those that are neither
// structural nor of an edge length.
inline void markSixteen(const char* p, unsigned& structural, unsigned& other) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i s = _mm_or_si128(_mm_or_si128(is('('), is(')')), _mm_or_si128(is(','), is(':')));
    const __m128i from_zero = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero);
    const __m128i e = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'));
    const __m128i sign_or_point = _mm_or_si128(_mm_or_si128(is('+'), is('-')), is('.'));
    const __m128i allowed = _mm_or_si128(_mm_or_si128(s, digit), _mm_or_si128(e, sign_or_point));
    structural = static_cast<unsigned>(_mm_movemask_epi8(s));
    other = static_cast<unsigned>(_mm_movemask_epi8(allowed)) ^ 0xffffu;
}
#endif

}  // namespace detail

// p must have 64 readable characters.
inline NewickMarks markWindow(const char* p) {
#if defined(__SSE2__)
    uint64_t structural = 0;
    unsigned other = 0;
    for (unsigned k = 0; k < 4; ++k) {
        unsigned s, o;
        detail::markSixteen(p + 16 * k, s, o);
        structural |= uint64_t(s) << (16 * k);
        other |= o;
    }
    return NewickMarks{structural, other == 0};
#else
    return detail::markWindowBytewise(p);
#endif
}

}  // namespace qesta
