#include "count/subset_counts.hpp"

#include <algorithm>
#include <numeric>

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
// behind are put there in the order they were left, the latest after them; the keys
// are then tidied in blocks side by side. Many counts a key are counted and placed
// side by side too, each part of the lists in a row for every key after the parts
// before it; the parts' numbers by key take no more room than the counts.
void SubsetCounts::pack(const std::vector<uint32_t>& order, unsigned threads) const {
    assert(order.size() == _latest.size());
    const size_t nkeys = _latest.size();
    std::vector<const LeftList*> lists;
    size_t nleft = 0;
    for (const LeftList& list : _kept)
        lists.push_back(&list);
    lists.push_back(&_left);
    for (const LeftList* list : lists)
        nleft += list->size();
    const size_t nparts = std::clamp<size_t>(nleft / (4 * std::max<size_t>(nkeys, 1)), 1, threads);
    const std::vector<size_t> bounds = partBounds(
        lists.size(), nleft / nparts + 1, [&](size_t i) { return lists[i]->size(); }, [](size_t) { return true; });
    // By part and key: its counts left in the part, then the place of the next.
    std::vector<std::vector<uint32_t>> next(bounds.size() - 1);
    for (std::vector<uint32_t>& part : next)
        part.assign(nkeys, 0);  // each made in place, not copied from one made before
    auto eachLeft = [&](auto f) {
        parallelFor(next.size(), threads, [&](size_t p, unsigned) {
            for (size_t i = bounds[p]; i < bounds[p + 1]; ++i)
                for (const Left& e : *lists[i])
                    f(next[p], e);
        });
    };
    eachLeft([](std::vector<uint32_t>& part, const Left& e) { ++part[e.key]; });
    _packed_span.clear();  // nothing kept when it grows
    _packed_span.resize(nkeys);
    // The keys' places in order, block by block of the order: each block's counts are
    // counted first, and placed after those of the blocks before it.
    const size_t nblocks = (nkeys + kBlock - 1) / kBlock;
    auto eachInBlock = [&](size_t b, auto f) {
        for (size_t k = b * kBlock; k < std::min(nkeys, (b + 1) * kBlock); ++k)
            f(order[k]);
    };
    std::vector<uint32_t> block_begin(nblocks + 1, 0);
    parallelFor(nblocks, threads, [&](size_t b, unsigned) {
        eachInBlock(b, [&](uint32_t key) {
            for (const std::vector<uint32_t>& part : next)
                block_begin[b + 1] += part[key];
            block_begin[b + 1] += _latest[key].count != 0 ? 1 : 0;
        });
    });
    std::partial_sum(block_begin.begin(), block_begin.end(), block_begin.begin());
    parallelFor(nblocks, threads, [&](size_t b, unsigned) {
        uint32_t at = block_begin[b];
        eachInBlock(b, [&](uint32_t key) {
            _packed_span[key].begin = at;
            for (std::vector<uint32_t>& part : next) {
                const uint32_t n = part[key];
                part[key] = at;
                at += n;
            }
            at += _latest[key].count != 0 ? 1 : 0;
        });
    });
    _packed_counts.clear();
    _packed_counts.resize(block_begin.back());
    eachLeft([&](std::vector<uint32_t>& part, const Left& e) { _packed_counts[part[e.key]++] = e.tally; });
    const std::vector<uint32_t>& left_end = next.back();  // each key's place after the last part's counts
    parallelForEach(nkeys, kBlock, threads, [&](size_t key) { tidyKey(static_cast<uint32_t>(key), left_end[key]); });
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
