#include "count/subset_counts.hpp"

#include <algorithm>

#include "util/parallel.hpp"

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

// Every key's place is found from the numbers of its counts, then the counts left
// behind are put there as they come, the latest after them; the keys are then tidied
// in blocks side by side.
void SubsetCounts::pack(const std::vector<uint32_t>& order, unsigned threads) const {
    assert(order.size() == _latest.size());
    std::vector<uint32_t> next(_latest.size(), 0);  // by key: its counts left, then the place of the next
    for (const Left& e : _left)
        ++next[e.key];
    _packed_span.clear();  // nothing kept when it grows
    _packed_span.resize(_latest.size());
    uint32_t at = 0;
    for (uint32_t key : order) {
        _packed_span[key].begin = at;
        at += next[key] + (_latest[key].count != 0 ? 1 : 0);
        next[key] = _packed_span[key].begin;
    }
    _packed_counts.clear();
    _packed_counts.resize(at);
    for (const Left& e : _left)
        _packed_counts[next[e.key]++] = e.tally;
    parallelForEach(_latest.size(), kBlock, threads,
                    [&](size_t key) { tidyKey(static_cast<uint32_t>(key), next[key]); });
    _packed = true;
}

// A key's counts left behind, which end at left_end, came in subset order unless
// counters were merged out of order: then they are sorted, and counts of one subset
// added up. The latest, after every other subset, comes last.
void SubsetCounts::tidyKey(uint32_t key, uint32_t left_end) const {
    Span& span = _packed_span[key];
    Tally* first = _packed_counts.data() + span.begin;
    Tally* last = _packed_counts.data() + left_end;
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
    if (_latest[key].count != 0)
        *last++ = _latest[key];
    span.end = static_cast<uint32_t>(last - _packed_counts.data());
}

}  // namespace qesta
