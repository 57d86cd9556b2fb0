#include "newick/newick_marks.hpp"

#include "newick/newick_scan.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qesta {

namespace detail {

void markWindowsBytewise(const char* p, size_t nwindows, uint64_t* nodes, NewickMarks& marks) {
    for (size_t w = 0; w < nwindows; ++w, p += 64) {
        nodes[w] = 0;
        for (unsigned i = 0; i < 64; ++i) {
            const char c = p[i];
            if (c == '(' || c == ')' || c == ',')
                nodes[w] |= uint64_t(1) << i;
            else if (c == ':')
                ++marks.colons;
            else if (!isNewickClass(c, kNewickLengthChar))
                marks.plain = false;
        }
    }
}

#if defined(__x86_64__)
// Both kernels find '(' and ')' as one ('(' with its lowest bit cleared), and
// take as plain '(' to ':' but '*' and '/' (structural or of an edge length),
// and 'e' 'E'. A lane of allowed stays set while its characters are plain;
// a lane of colons counts down once per ':', so counts are summed before one
// could pass 255.

void markWindowsSse2(const char* p, size_t nwindows, uint64_t* nodes, NewickMarks& marks) {
    __m128i allowed = _mm_set1_epi8(-1);
    for (size_t w = 0; w < nwindows;) {
        __m128i colons = _mm_setzero_si128();
        for (const size_t end = std::min(nwindows, w + 63); w < end; ++w, p += 64) {
            nodes[w] = 0;
            for (unsigned k = 0; k < 4; ++k) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
                const __m128i paren = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(~1)), _mm_set1_epi8('('));
                const __m128i node = _mm_or_si128(paren, _mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
                const __m128i from = _mm_sub_epi8(v, _mm_set1_epi8('('));
                const __m128i in_range = _mm_cmpeq_epi8(_mm_min_epu8(from, _mm_set1_epi8(':' - '(')), from);
                const __m128i gap =
                    _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('*')), _mm_cmpeq_epi8(v, _mm_set1_epi8('/')));
                const __m128i e = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'));
                allowed = _mm_and_si128(allowed, _mm_or_si128(_mm_andnot_si128(gap, in_range), e));
                colons = _mm_add_epi8(colons, _mm_cmpeq_epi8(v, _mm_set1_epi8(':')));
                nodes[w] |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(node))) << (16 * k);
            }
        }
        const __m128i sums = _mm_sad_epu8(_mm_sub_epi8(_mm_setzero_si128(), colons), _mm_setzero_si128());
        marks.colons +=
            static_cast<size_t>(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    marks.plain = marks.plain && _mm_movemask_epi8(allowed) == 0xffff;
}

__attribute__((target("avx2"))) void markWindowsAvx2(const char* p, size_t nwindows, uint64_t* nodes,
                                                     NewickMarks& marks) {
    __m256i allowed = _mm256_set1_epi8(-1);
    for (size_t w = 0; w < nwindows;) {
        __m256i colons = _mm256_setzero_si256();
        for (const size_t end = std::min(nwindows, w + 127); w < end; ++w, p += 64) {
            nodes[w] = 0;
            for (unsigned k = 0; k < 2; ++k) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
                const __m256i paren =
                    _mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(~1)), _mm256_set1_epi8('('));
                const __m256i node = _mm256_or_si256(paren, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(',')));
                const __m256i from = _mm256_sub_epi8(v, _mm256_set1_epi8('('));
                const __m256i in_range = _mm256_cmpeq_epi8(_mm256_min_epu8(from, _mm256_set1_epi8(':' - '(')), from);
                const __m256i gap = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('*')),
                                                    _mm256_cmpeq_epi8(v, _mm256_set1_epi8('/')));
                const __m256i e = _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('e'));
                allowed = _mm256_and_si256(allowed, _mm256_or_si256(_mm256_andnot_si256(gap, in_range), e));
                colons = _mm256_add_epi8(colons, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(':')));
                nodes[w] |= uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(node))) << (32 * k);
            }
        }
        const __m256i sums = _mm256_sad_epu8(_mm256_sub_epi8(_mm256_setzero_si256(), colons), _mm256_setzero_si256());
        marks.colons += static_cast<size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                            _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
    }
    marks.plain = marks.plain && _mm256_movemask_epi8(allowed) == -1;
}
#endif

}  // namespace detail

// The fastest way this processor has.
MarkWindows fastestMarkWindows() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        return detail::markWindowsAvx2;
    return detail::markWindowsSse2;
#else
    return detail::markWindowsBytewise;
#endif
}

}  // namespace qesta
