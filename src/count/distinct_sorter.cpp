#include "count/distinct_sorter.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qesta {

namespace detail {

// No branch to guess, and the counting goes through the values side by side.
void rankSortScalar(const uint32_t* values, size_t n, uint32_t* sorted) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = values[i];
        uint32_t below = 0;
        for (size_t j = 0; j < n; ++j)
            below += values[j] < v;
        sorted[below] = v;
    }
}

#if defined(__x86_64__)
// Eight values counted in each of four registers at a time, each register compared
// with every value in turn; the high bits flipped, signed compares order them.
__attribute__((target("avx2"))) void rankSortAvx2(const uint32_t* values, size_t n, uint32_t* sorted) {
    constexpr size_t kGroup = 32;
    alignas(32) int32_t flipped[kAvx2Most + kGroup];
    alignas(32) int32_t below[kAvx2Most + kGroup];
    assert(n <= kAvx2Most);
    for (size_t i = 0; i < n; ++i)
        flipped[i] = static_cast<int32_t>(values[i] ^ 0x80000000u);
    std::fill(flipped + n, flipped + (n + kGroup - 1) / kGroup * kGroup, 0);
    for (size_t g = 0; g < n; g += kGroup) {
        __m256i v[4];
        __m256i count[4];
        for (unsigned k = 0; k < 4; ++k) {
            v[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(flipped + g + 8 * k));
            count[k] = _mm256_setzero_si256();
        }
        for (size_t j = 0; j < n; ++j) {
            const __m256i value = _mm256_set1_epi32(flipped[j]);
            for (unsigned k = 0; k < 4; ++k)  // a true compare is -1
                count[k] = _mm256_sub_epi32(count[k], _mm256_cmpgt_epi32(v[k], value));
        }
        for (unsigned k = 0; k < 4; ++k)
            _mm256_store_si256(reinterpret_cast<__m256i*>(below + g + 8 * k), count[k]);
    }
    for (size_t i = 0; i < n; ++i)
        sorted[below[i]] = values[i];
}

namespace {

// Sixteen values counted in each of nvectors registers, from vector first on, the
// registers compared with every value in turn.
template <unsigned nvectors>
__attribute__((target("avx512f"))) void rankVectors(const uint32_t* values, size_t n, size_t first, uint32_t* sorted) {
    __mmask16 lanes[nvectors];
    __m512i v[nvectors];
    __m512i below[nvectors];
    for (unsigned k = 0; k < nvectors; ++k) {
        const size_t left = n - 16 * (first + k);
        lanes[k] = static_cast<__mmask16>(left >= 16 ? 0xffff : (1u << left) - 1);
        v[k] = _mm512_maskz_loadu_epi32(lanes[k], values + 16 * (first + k));
        below[k] = _mm512_setzero_si512();
    }
    const __m512i one = _mm512_set1_epi32(1);
    for (size_t j = 0; j < n; ++j) {
        const __m512i value = _mm512_set1_epi32(static_cast<int>(values[j]));
        for (unsigned k = 0; k < nvectors; ++k)
            below[k] = _mm512_mask_add_epi32(below[k], _mm512_cmplt_epu32_mask(value, v[k]), below[k], one);
    }
    for (unsigned k = 0; k < nvectors; ++k)
        _mm512_mask_i32scatter_epi32(sorted, lanes[k], below[k], v[k], 4);
}

}  // namespace

// The vectors in groups of at most four, as even as can be: more would not stay
// in registers.
__attribute__((target("avx512f"))) void rankSortAvx512(const uint32_t* values, size_t n, uint32_t* sorted) {
    assert(n <= kAvx512RankSort.most);
    const size_t nvectors = (n + 15) / 16;
    const size_t ngroups = (nvectors + 3) / 4;
    for (size_t g = 0, first = 0; g < ngroups; ++g) {
        const size_t group = (nvectors - first) / (ngroups - g);
        switch (group) {
        case 1: rankVectors<1>(values, n, first, sorted); break;
        case 2: rankVectors<2>(values, n, first, sorted); break;
        case 3: rankVectors<3>(values, n, first, sorted); break;
        default: rankVectors<4>(values, n, first, sorted);
        }
        first += group;
    }
}

#endif

}  // namespace detail

RankSort fastestRankSort() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f"))
        return detail::kAvx512RankSort;
    if (__builtin_cpu_supports("avx2"))
        return detail::kAvx2RankSort;
#endif
    return detail::kScalarRankSort;
}

void DistinctSorter::sort(std::vector<uint32_t>& values) {
    uint32_t max = 0;  // found without a branch on each value; rankSort needs none
    if (values.size() > _rank.most)
        for (uint32_t v : values)
            max = std::max(max, v);
    sort(values, max);
}

void DistinctSorter::sort(std::vector<uint32_t>& values, uint32_t max) {
    if (values.size() <= _rank.most) {
        rankSort(values);
        return;
    }
    const size_t nwords = size_t(max) / 64 + 1;
    if (nwords > 2 * values.size()) {
        radixSort(values, max);
        return;
    }
    if (_bits.size() < nwords)
        _bits.resize(nwords, 0);
    for (uint32_t v : values) {
        assert(v <= max && !(_bits[v / 64] & (uint64_t(1) << (v % 64))));
        _bits[v / 64] |= uint64_t(1) << (v % 64);
    }
    uint32_t* out = values.data();
    for (size_t w = 0; w < nwords; ++w) {
        for (uint64_t bits = _bits[w]; bits; bits &= bits - 1)
            *out++ = static_cast<uint32_t>(w * 64 + __builtin_ctzll(bits));
        _bits[w] = 0;
    }
}

void DistinctSorter::rankSort(std::vector<uint32_t>& values) {
    _scratch.resize(values.size());
    _rank.sort(values.data(), values.size(), _scratch.data());
    std::copy(_scratch.begin(), _scratch.end(), values.begin());
}

// Least significant digit first, one stable pass per digit of max, the counts of all
// digits taken in one reading. A pass costs a placing of each value, measured at
// about kPlacing steps of the sum over the digit's range, so short vectors take
// narrow digits.
void DistinctSorter::radixSort(std::vector<uint32_t>& values, uint32_t max) {
    constexpr size_t kPlacing = 6;
    const size_t n = values.size();
    const unsigned bits = 32 - static_cast<unsigned>(__builtin_clz(max | 1));
    auto cost = [&](unsigned w) { return passes(bits, w) * (kPlacing * n + (size_t(1) << w)); };
    unsigned width = kWidestDigit;
    for (unsigned w = 4; w < kWidestDigit; ++w)
        if (cost(w) < cost(width))
            width = w;
    const unsigned npasses = passes(bits, width);
    const uint32_t digits = (uint32_t(1) << width) - 1;
    uint32_t counts[kMaxPasses << kWidestDigit];
    std::fill(counts, counts + (size_t(npasses) << width), 0);
    for (uint32_t v : values)
        for (unsigned p = 0; p < npasses; ++p)
            ++counts[(p << width) + ((v >> (width * p)) & digits)];
    _scratch.resize(n);
    uint32_t* from = values.data();
    uint32_t* to = _scratch.data();
    for (unsigned p = 0; p < npasses; ++p) {
        uint32_t* start = counts + (p << width);
        const unsigned shift = width * p;
        uint32_t sum = 0;
        for (uint32_t d = 0; d <= digits; ++d)
            sum += std::exchange(start[d], sum);
        for (size_t i = 0; i < n; ++i)
            to[start[(from[i] >> shift) & digits]++] = from[i];
        std::swap(from, to);
    }
    if (from != values.data())
        std::copy(from, from + n, values.data());
}

}  // namespace qesta
