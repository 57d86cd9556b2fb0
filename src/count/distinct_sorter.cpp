#include "count/distinct_sorter.hpp"

#include <algorithm>
#include <cassert>

namespace qesta {

void DistinctSorter::sort(std::vector<uint32_t>& values) {
    if (values.empty())
        return;
    const size_t nwords = size_t(*std::max_element(values.begin(), values.end())) / 64 + 1;
    if (nwords > 2 * values.size()) {
        std::sort(values.begin(), values.end());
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

}  // namespace qesta
