#include "count/subset_counts.hpp"

#include <algorithm>

#include "util/parallel.hpp"

namespace qesta {

void SubsetCounts::clear() {
    _latest.clear();
    _kept.clear();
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

// When none of other's keys has a count here in first or after (counters merged in
// order), its latest counts take the place of those here, which are left behind,
// and its lists are renumbered where they are and kept: counts added here move no
// more than a key's latest count. Else they are added one by one.
void SubsetCounts::addAll(SubsetCounts&& other, const uint32_t* ids, unsigned first) {
    _packed = false;
    const uint32_t n = static_cast<uint32_t>(other._latest.size());
    bool in_order = true;
    for (uint32_t key = 0; key < n; ++key) {
        const Tally& t = _latest[ids[key]];
        in_order &= t.count == 0 || t.subset < first;
    }
    if (!in_order) {
        other.forEachPart([&](uint32_t key, unsigned subset, uint32_t count) { add(ids[key], first + subset, count); });
        return;
    }
    for (uint32_t key = 0; key < n; ++key) {
        const Tally& theirs = other._latest[key];
        if (theirs.count == 0)
            continue;
        Tally& t = _latest[ids[key]];
        if (t.count != 0)
            _left.push_back({ids[key], t});
        t = {first + theirs.subset, theirs.count};
    }
    auto renumbered = [&](LeftList&& list) {
        for (Left& e : list)
            e = {ids[e.key], {first + e.tally.subset, e.tally.count}};
        return std::move(list);
    };
    for (LeftList& list : other._kept)
        keep(renumbered(std::move(list)));
    keep(renumbered(std::move(other._left)));
}

// Each falls below its key's latest subset there, so below the latest here.
void SubsetCounts::addLeftOf(const SubsetCounts& other, const uint32_t* ids, LeftList& left) {
    other.forEachLeft([&](const Left& e) { left.push_back({ids[e.key], e.tally}); });
}

// After the counts left so far; later ones go after it.
void SubsetCounts::keep(LeftList&& left) {
    if (left.empty())
        return;
    if (!_left.empty())
        _kept.push_back(std::move(_left));
    _kept.push_back(std::move(left));
    _left = LeftList();
}

// Every key's place is found from the numbers of its counts, then the counts left
// behind are put there as they come, the latest after them; the keys are then tidied
// in blocks side by side.
void SubsetCounts::pack(const std::vector<uint32_t>& order, unsigned threads) const {
    assert(order.size() == _latest.size());
    std::vector<uint32_t> next(_latest.size(), 0);  // by key: its counts left, then the place of the next
    forEachLeft([&](const Left& e) { ++next[e.key]; });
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
    forEachLeft([&](const Left& e) { _packed_counts[next[e.key]++] = e.tally; });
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
