#include "count/distinct_sorter.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

namespace qesta {

namespace {

constexpr size_t kFew = 48;  // values that rankSort sorts: beyond, its n * n steps cost more

}  // namespace

void DistinctSorter::sort(std::vector<uint32_t>& values) {
    if (values.size() <= kFew) {
        rankSort(values);
        return;
    }
    const size_t nwords = size_t(*std::max_element(values.begin(), values.end())) / 64 + 1;
    if (nwords > 2 * values.size()) {
        radixSort(values);
        return;
    }
    if (_bits.size() < nwords)
        _bits.resize(nwords, 0);
    for (uint32_t v : values) {
        assert(!(_bits[v / 64] & (uint64_t(1) << (v % 64))));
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

// Least significant byte first, one stable pass per byte in which the values differ;
// the counts of all four bytes are taken in one reading.
void DistinctSorter::radixSort(std::vector<uint32_t>& values) {
    const size_t n = values.size();
    uint32_t counts[4][256] = {};
    for (uint32_t v : values)
        for (unsigned b = 0; b < 4; ++b)
            ++counts[b][(v >> (8 * b)) & 0xff];
    _scratch.resize(n);
    uint32_t* from = values.data();
    uint32_t* to = _scratch.data();
    for (unsigned b = 0; b < 4; ++b) {
        uint32_t* start = counts[b];
        if (start[(from[0] >> (8 * b)) & 0xff] == n)
            continue;  // every value has this byte
        uint32_t sum = 0;
        for (unsigned d = 0; d < 256; ++d)
            sum += std::exchange(start[d], sum);
        for (size_t i = 0; i < n; ++i)
            to[start[(from[i] >> (8 * b)) & 0xff]++] = from[i];
        std::swap(from, to);
    }
    if (from != values.data())
        std::copy(from, from + n, values.data());
}

}  // namespace qesta
