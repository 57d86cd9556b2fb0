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
void rankSortScalar(uint32_t* values, size_t n) {
    assert(n <= kScalarMost);
    uint32_t sorted[kScalarMost];
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = values[i];
        uint32_t below = 0;
        for (size_t j = 0; j < n; ++j)
            below += values[j] < v;
        sorted[below] = v;
    }
    std::copy(sorted, sorted + n, values);
}

#if defined(__x86_64__)
namespace {

// A sorting network on a few registers of lanes, the values in fixed places:
// each step puts two places in order, the smaller value in the lower place.
// Places past the values hold UINT32_MAX, which stays there: a step whose
// higher place is past them changes nothing, so registers wholly past them are
// left out. L gives the steps for one kind of register.

// Lanes i and i ^ d of a register in order, for d from top down by halves.
template <class L, unsigned top>
void orderLanesDown(typename L::Register& r) {
    if constexpr (top >= 1) {
        L::template orderLanes<top>(r);
        orderLanesDown<L, top / 2>(r);
    }
}

// The lanes of a register sorted in blocks of width: each half sorted, then
// merged by putting lane i against the mirror lane i ^ (width - 1).
template <class L, unsigned width>
void sortLanes(typename L::Register& r) {
    if constexpr (width >= 2) {
        sortLanes<L, width / 2>(r);
        L::template orderLanes<width - 1>(r);
        orderLanesDown<L, width / 4>(r);
    }
}

// Sorted registers merged in runs of twice as many, and so on: each register
// of a run's lower half against its mirror register, lane i against the mirror
// lane, then registers and lanes at halving distances.
template <class L, unsigned nregisters>
void sortRegisters(typename L::Register (&r)[nregisters]) {
#pragma GCC unroll 16
    for (unsigned k = 0; k < nregisters; ++k)
        sortLanes<L, L::kLanes>(r[k]);
#pragma GCC unroll 4
    for (unsigned run = 1; run < nregisters; run *= 2) {
#pragma GCC unroll 16
        for (unsigned k = 0; k < nregisters; ++k) {
            const unsigned mirror = (k | (2 * run - 1)) - (k & (run - 1));
            if (!(k & run) && mirror < nregisters)
                L::orderMirrored(r[k], r[mirror]);
        }
#pragma GCC unroll 4
        for (unsigned d = run / 2; d >= 1; d /= 2) {
#pragma GCC unroll 16
            for (unsigned k = 0; k + d < nregisters; ++k)
                if (!(k & d))
                    L::order(r[k], r[k + d]);
        }
#pragma GCC unroll 16
        for (unsigned k = 0; k < nregisters; ++k)
            orderLanesDown<L, L::kLanes / 2>(r[k]);
    }
}

// Values that fill nregisters registers, the last one's spare lanes UINT32_MAX.
template <class L, unsigned nregisters>
void sortInRegisters(uint32_t* values, size_t n) {
    typename L::Register r[nregisters];
#pragma GCC unroll 16
    for (unsigned k = 0; k < nregisters; ++k)
        L::load(values, n, k, r[k]);
    sortRegisters<L, nregisters>(r);
#pragma GCC unroll 16
    for (unsigned k = 0; k < nregisters; ++k)
        L::store(r[k], n, k, values);
}

// In as many registers as the values fill, of up to count.
template <class L, unsigned... count>
void sortInRegisters(uint32_t* values, size_t n, std::integer_sequence<unsigned, count...>) {
    const size_t filled = (n + L::kLanes - 1) / L::kLanes;
    ((filled == count + 1 ? sortInRegisters<L, count + 1>(values, n) : void()), ...);
}

// Up to L::kMost values.
template <class L>
void sortInRegisters(uint32_t* values, size_t n) {
    assert(n <= L::kMost);
    sortInRegisters<L>(values, n, std::make_integer_sequence<unsigned, L::kMost / L::kLanes>());
}

// The lanes that take the larger of lanes i and i ^ x: those whose number has
// the highest bit of x.
template <unsigned lanes>
constexpr unsigned upperLanes(unsigned x) {
    unsigned top = 1;
    while (2 * top <= x)
        top *= 2;
    unsigned mask = 0;
    for (unsigned i = 0; i < lanes; ++i)
        mask |= (i & top ? 1u : 0u) << i;
    return mask;
}

// Eight lanes; with no masks, a blend takes the larger of two lanes.
struct Avx2Lanes {
    using Register = __m256i;
    static constexpr unsigned kLanes = 8;
    static constexpr unsigned kMost = kAvx2Most;

    // Lane i against lane i ^ x.
    template <unsigned x>
    __attribute__((target("avx2"))) static void orderLanes(Register& r) {
        Register other;
        if constexpr (x == 1)
            other = _mm256_shuffle_epi32(r, 0xB1);
        else if constexpr (x == 2)
            other = _mm256_shuffle_epi32(r, 0x4E);
        else if constexpr (x == 3)
            other = _mm256_shuffle_epi32(r, 0x1B);
        else if constexpr (x == 4)
            other = _mm256_permute4x64_epi64(r, 0x4E);
        else
            other = reversed(r);
        r = _mm256_blend_epi32(_mm256_min_epu32(r, other), _mm256_max_epu32(r, other), upperLanes<kLanes>(x));
    }
    __attribute__((target("avx2"))) static Register reversed(Register r) {
        return _mm256_permutevar8x32_epi32(r, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    }
    __attribute__((target("avx2"))) static void order(Register& low, Register& high) {
        const Register min = _mm256_min_epu32(low, high);
        high = _mm256_max_epu32(low, high);
        low = min;
    }
    // Lane i of low against lane kLanes - 1 - i of high.
    __attribute__((target("avx2"))) static void orderMirrored(Register& low, Register& high) {
        high = reversed(high);
        order(low, high);
        high = reversed(high);
    }
    // The lanes of register k that hold values, all bits set.
    __attribute__((target("avx2"))) static Register lanesBefore(size_t n, unsigned k) {
        const auto left = static_cast<int>(std::min<size_t>(n - kLanes * k, kLanes));
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(left), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    __attribute__((target("avx2"))) static void load(const uint32_t* values, size_t n, unsigned k, Register& r) {
        const Register lanes = lanesBefore(n, k);
        const Register loaded = _mm256_maskload_epi32(reinterpret_cast<const int*>(values + kLanes * k), lanes);
        r = _mm256_or_si256(loaded, _mm256_xor_si256(lanes, _mm256_set1_epi32(-1)));
    }
    __attribute__((target("avx2"))) static void store(const Register& r, size_t n, unsigned k, uint32_t* values) {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(values + kLanes * k), lanesBefore(n, k), r);
    }
};

// Sixteen lanes. Masked forms with every lane set stand for the plain ones, whose
// undefined source GCC 12 warns of.
struct Avx512Lanes {
    using Register = __m512i;
    static constexpr unsigned kLanes = 16;
    static constexpr unsigned kMost = kAvx512Most;
    static constexpr __mmask16 kAll = 0xFFFF;

    // Lane i against lane i ^ x.
    template <unsigned x>
    __attribute__((target("avx512f"))) static void orderLanes(Register& r) {
        Register other;
        if constexpr (x == 1)
            other = _mm512_maskz_shuffle_epi32(kAll, r, _MM_PERM_CDAB);
        else if constexpr (x == 2)
            other = _mm512_maskz_shuffle_epi32(kAll, r, _MM_PERM_BADC);
        else if constexpr (x == 3)
            other = _mm512_maskz_shuffle_epi32(kAll, r, _MM_PERM_ABCD);
        else if constexpr (x == 4)
            other = _mm512_maskz_shuffle_i32x4(kAll, r, r, 0xB1);
        else if constexpr (x == 8)
            other = _mm512_maskz_shuffle_i32x4(kAll, r, r, 0x4E);
        else if constexpr (x == 7)
            other = _mm512_maskz_permutexvar_epi32(
                kAll, _mm512_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8), r);
        else
            other = reversed(r);
        const Register min = _mm512_maskz_min_epu32(kAll, r, other);
        r = _mm512_mask_max_epu32(min, static_cast<__mmask16>(upperLanes<kLanes>(x)), r, other);
    }
    __attribute__((target("avx512f"))) static Register reversed(Register r) {
        return _mm512_maskz_permutexvar_epi32(
            kAll, _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), r);
    }
    __attribute__((target("avx512f"))) static void order(Register& low, Register& high) {
        const Register min = _mm512_maskz_min_epu32(kAll, low, high);
        high = _mm512_maskz_max_epu32(kAll, low, high);
        low = min;
    }
    // Lane i of low against lane kLanes - 1 - i of high.
    __attribute__((target("avx512f"))) static void orderMirrored(Register& low, Register& high) {
        high = reversed(high);
        order(low, high);
        high = reversed(high);
    }
    // The lanes of register k that hold values.
    static __mmask16 lanesBefore(size_t n, unsigned k) {
        const size_t left = n - kLanes * k;
        return static_cast<__mmask16>(left >= kLanes ? kAll : (1u << left) - 1);
    }
    __attribute__((target("avx512f"))) static void load(const uint32_t* values, size_t n, unsigned k, Register& r) {
        r = _mm512_mask_loadu_epi32(_mm512_set1_epi32(-1), lanesBefore(n, k), values + kLanes * k);
    }
    __attribute__((target("avx512f"))) static void store(const Register& r, size_t n, unsigned k, uint32_t* values) {
        _mm512_mask_storeu_epi32(values + kLanes * k, lanesBefore(n, k), r);
    }
};

}  // namespace

// Each kernel one function with every step inlined (flatten), so that the steps
// are compiled for its registers.
__attribute__((target("avx2"), flatten)) void networkSortAvx2(uint32_t* values, size_t n) {
    sortInRegisters<Avx2Lanes>(values, n);
}

__attribute__((target("avx512f"), flatten)) void networkSortAvx512(uint32_t* values, size_t n) {
    sortInRegisters<Avx512Lanes>(values, n);
}

#endif

}  // namespace detail

FewSort fastestFewSort() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f"))
        return detail::kAvx512NetworkSort;
    if (__builtin_cpu_supports("avx2"))
        return detail::kAvx2NetworkSort;
#endif
    return detail::kScalarRankSort;
}

void DistinctSorter::sort(std::vector<uint32_t>& values) {
    uint32_t max = 0;  // found without a branch on each value; the few are sorted without it
    if (values.size() > _few.most)
        for (uint32_t v : values)
            max = std::max(max, v);
    sort(values, max);
}

void DistinctSorter::sort(std::vector<uint32_t>& values, uint32_t max) {
    if (values.size() <= _few.most) {
        _few.sort(values.data(), values.size());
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
