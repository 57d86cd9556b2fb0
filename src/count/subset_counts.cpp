#include "count/subset_counts.hpp"

namespace qesta {

void SubsetCounts::clear() {
    _latest.clear();
    _earlier_first.clear();
    _earlier_last.clear();
    _earlier.clear();
    _packed = false;
}

void SubsetCounts::pack(const std::vector<uint32_t>& order) const {
    _packed_counts.clear();
    _packed_counts.reserve(_earlier.size() + _latest.size());
    _packed_begin.assign(_latest.size(), 0);
    _packed_end.assign(_latest.size(), 0);
    _packed = false;
    for (uint32_t key : order) {
        _packed_begin[key] = static_cast<uint32_t>(_packed_counts.size());
        forEach(key, [&](unsigned subset, uint32_t count) { _packed_counts.push_back({subset, count}); });
        _packed_end[key] = static_cast<uint32_t>(_packed_counts.size());
    }
    _packed = true;
}

uint32_t SubsetCounts::newEarlier(unsigned subset, uint32_t count, uint32_t next) {
    _earlier.push_back({subset, count, next});
    return static_cast<uint32_t>(_earlier.size() - 1);
}

// A subset after the latest: the latest joins the chain. One before it (counters
// merged out of order): the chain takes it in its place.
void SubsetCounts::addToOther(uint32_t key, unsigned subset, uint32_t n) {
    Tally& t = _latest[key];
    if (subset > t.subset) {
        const uint32_t e = newEarlier(t.subset, t.count, kNone);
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
    const uint32_t fresh = newEarlier(subset, n, e);
    if (before == kNone)
        _earlier_first[key] = fresh;
    else
        _earlier[before].next = fresh;
    if (e == kNone)
        _earlier_last[key] = fresh;
}

}  // namespace qesta
