#include "count/subset_counts.hpp"

#include <algorithm>
#include <cassert>

namespace qesta {

void SubsetCounts::clear() {
    _latest.clear();
    _earlier_first.clear();
    _earlier_last.clear();
    _earlier.clear();
    _packed = false;
}

// The counts are read in the order they were stored, not chain by chain: every
// key's place is found from the numbers of its counts, then they are put there.
// A key's earlier counts were stored in subset order unless counters were merged
// out of order; then that key's are sorted.
void SubsetCounts::pack(const std::vector<uint32_t>& order) const {
    assert(order.size() == _latest.size());
    std::vector<uint32_t>& end = _packed_end;
    end.assign(_latest.size(), 0);
    for (const Earlier& e : _earlier)
        ++end[e.key];
    _packed_begin.assign(_latest.size(), 0);
    uint32_t at = 0;
    for (uint32_t key : order) {
        _packed_begin[key] = at;
        at += end[key] + (_latest[key].count != 0 ? 1 : 0);
        end[key] = _packed_begin[key];
    }
    _packed_counts.resize(at);
    for (const Earlier& e : _earlier)
        _packed_counts[end[e.key]++] = {e.subset, e.count};
    auto bySubset = [](const Tally& a, const Tally& b) { return a.subset < b.subset; };
    for (uint32_t key = 0; key < _latest.size(); ++key) {
        const auto first = _packed_counts.begin() + _packed_begin[key];
        const auto last = _packed_counts.begin() + end[key];
        if (!std::is_sorted(first, last, bySubset))
            std::sort(first, last, bySubset);
        if (_latest[key].count != 0)
            _packed_counts[end[key]++] = _latest[key];
    }
    _packed = true;
}

uint32_t SubsetCounts::newEarlier(uint32_t key, unsigned subset, uint32_t count, uint32_t next) {
    _earlier.push_back({key, subset, count, next});
    return static_cast<uint32_t>(_earlier.size() - 1);
}

// A subset after the latest: the latest joins the chain. One before it (counters
// merged out of order): the chain takes it in its place.
void SubsetCounts::addToOther(uint32_t key, unsigned subset, uint32_t n) {
    Tally& t = _latest[key];
    if (subset > t.subset) {
        const uint32_t e = newEarlier(key, t.subset, t.count, kNone);
        if (_earlier_last[key] == kNone)
            _earlier_first[key] = e;
        else
            _earlier[_earlier_last[key]].next = e;
        _earlier_last[key] = e;
        t = {subset, n};
        return;
    }
    uint32_t before = kNone;
    uint32_t e = _earlier_first[key];
    for (; e != kNone && _earlier[e].subset < subset; e = _earlier[e].next)
        before = e;
    if (e != kNone && _earlier[e].subset == subset) {
        _earlier[e].count += n;
        return;
    }
    const uint32_t fresh = newEarlier(key, subset, n, e);
    if (before == kNone)
        _earlier_first[key] = fresh;
    else
        _earlier[before].next = fresh;
    if (e == kNone)
        _earlier_last[key] = fresh;
}

}  // namespace qesta
