#include "count/distinct_sorter.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

namespace qesta {

namespace {

constexpr size_t kFew = 48;  // values that rankSort sorts: beyond, its n * n steps cost more

}  // namespace

void DistinctSorter::sort(std::vector<uint32_t>& values) {
    uint32_t max = 0;  // found without a branch on each value; rankSort needs none
    if (values.size() > kFew)
        for (uint32_t v : values)
            max = std::max(max, v);
    sort(values, max);
}

void DistinctSorter::sort(std::vector<uint32_t>& values, uint32_t max) {
    if (values.size() <= kFew) {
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

// Each value put where the number of values below it says: no branch to guess, and
// the counting goes through the values side by side.
void DistinctSorter::rankSort(std::vector<uint32_t>& values) {
    const size_t n = values.size();
    uint32_t sorted[kFew];
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = values[i];
        uint32_t below = 0;
        for (size_t j = 0; j < n; ++j)
            below += values[j] < v;
        sorted[below] = v;
    }
    std::copy(sorted, sorted + n, values.begin());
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
