#include "count/distinct_sorter.hpp"

#include <algorithm>
#include <cassert>

namespace qesta {

void DistinctSorter::sort(std::vector<uint32_t>& values) {
    if (values.empty())
        return;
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

// Least significant byte first, one stable pass per byte that some value has set.
void DistinctSorter::radixSort(std::vector<uint32_t>& values) {
    if (values.size() < 16) {
        std::sort(values.begin(), values.end());
        return;
    }
    _scratch.resize(values.size());
    uint32_t* from = values.data();
    uint32_t* to = _scratch.data();
    const size_t n = values.size();
    uint32_t any = 0;
    for (uint32_t v : values)
        any |= v;
    for (unsigned shift = 0; shift < 32 && (any >> shift) != 0; shift += 8) {
        size_t start[257] = {};
        for (size_t i = 0; i < n; ++i)
            ++start[((from[i] >> shift) & 0xff) + 1];
        for (unsigned d = 0; d < 256; ++d)
            start[d + 1] += start[d];
        for (size_t i = 0; i < n; ++i)
            to[start[(from[i] >> shift) & 0xff]++] = from[i];
        std::swap(from, to);
    }
    if (from != values.data())
        std::copy(from, from + n, values.data());
}

}  // namespace qesta
