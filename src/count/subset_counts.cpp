#include "count/subset_counts.hpp"

#include <algorithm>

namespace qesta {

void SubsetCounts::clear() {
    _latest.clear();
    _left.clear();
    _packed = false;
}

// A subset after the latest: the latest is left behind. One before it (counters merged
// out of order): left behind as it is, pack() puts it in its place.
void SubsetCounts::leave(uint32_t key, unsigned subset, uint32_t n, LeftList& left) {
    Tally& t = _latest[key];
    if (subset > t.subset) {
        left.push_back({key, t});
        t = {subset, n};
    } else {
        left.push_back({key, {subset, n}});
    }
}

// Each falls below its key's latest subset there, so below the latest here.
void SubsetCounts::addLeftOf(const SubsetCounts& other, const uint32_t* ids, LeftList& left) {
    for (const Left& e : other._left)
        left.push_back({ids[e.key], e.tally});
}

void SubsetCounts::pack(const std::vector<uint32_t>& order) const {
    assert(order.size() == _latest.size());
    placeLeft(order);
    for (uint32_t key = 0; key < _latest.size(); ++key)
        tidyKey(key);
    _packed = true;
}

// Every key's place is found from the numbers of its counts, then the counts left
// behind are put there as they come, the latest after them.
void SubsetCounts::placeLeft(const std::vector<uint32_t>& order) const {
    std::vector<uint32_t>& end = _packed_end;
    end.assign(_latest.size(), 0);
    for (const Left& e : _left)
        ++end[e.key];
    _packed_begin.assign(_latest.size(), 0);
    uint32_t at = 0;
    for (uint32_t key : order) {
        _packed_begin[key] = at;
        at += end[key] + (_latest[key].count != 0 ? 1 : 0);
        end[key] = _packed_begin[key];
    }
    _packed_counts.resize(at);
    for (const Left& e : _left)
        _packed_counts[end[e.key]++] = e.tally;
}

// A key's counts left behind came in subset order unless counters were merged out of
// order: then they are sorted, and counts of one subset added up. The latest, after
// every other subset, comes last.
void SubsetCounts::tidyKey(uint32_t key) const {
    const auto first = _packed_counts.begin() + _packed_begin[key];
    auto last = _packed_counts.begin() + _packed_end[key];
    auto notBefore = [](const Tally& a, const Tally& b) { return a.subset >= b.subset; };
    if (std::adjacent_find(first, last, notBefore) != last) {
        std::sort(first, last, [](const Tally& a, const Tally& b) { return a.subset < b.subset; });
        auto kept = first;
        for (auto t = first + 1; t != last; ++t) {
            if (t->subset == kept->subset)
                kept->count += t->count;
            else
                *++kept = *t;
        }
        last = kept + 1;
    }
    _packed_end[key] = static_cast<uint32_t>(last - _packed_counts.begin());
    if (_latest[key].count != 0)
        _packed_counts[_packed_end[key]++] = _latest[key];
}

}  // namespace qesta
