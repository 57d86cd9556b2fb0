#include "count/subset_counts.hpp"

#include <algorithm>
#include <atomic>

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
// behind are put there, blocks of them side by side (so in any order within a key),
// the latest after them.
void SubsetCounts::pack(const std::vector<uint32_t>& order, unsigned threads) const {
    assert(order.size() == _latest.size());
    std::vector<std::atomic<uint32_t>> next(_latest.size());  // by key: its counts left, then the place of the next
    parallelForEach(_left.size(), kBlock, threads,
                    [&](size_t i) { next[_left[i].key].fetch_add(1, std::memory_order_relaxed); });
    _packed_span.clear();  // nothing kept when it grows
    _packed_span.resize(_latest.size());
    uint32_t at = 0;
    for (uint32_t key : order) {
        _packed_span[key].begin = at;
        at += next[key].load(std::memory_order_relaxed) + (_latest[key].count != 0 ? 1 : 0);
        next[key].store(_packed_span[key].begin, std::memory_order_relaxed);
    }
    _packed_counts.clear();
    _packed_counts.resize(at);
    parallelForEach(_left.size(), kBlock, threads, [&](size_t i) {
        const Left& e = _left[i];
        _packed_counts[next[e.key].fetch_add(1, std::memory_order_relaxed)] = e.tally;
    });
    parallelForEach(_latest.size(), kBlock, threads, [&](size_t key) {
        tidyKey(static_cast<uint32_t>(key), next[key].load(std::memory_order_relaxed));
    });
    _packed = true;
}

// A key's counts left behind, which end at left_end, are sorted unless they are in
// subset order, and counts of one subset added up. The latest, after every other
// subset, comes last.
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
