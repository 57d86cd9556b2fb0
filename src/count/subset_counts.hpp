#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/default_init.hpp"

namespace qesta {

// The nonzero counts of every key, subset by subset. A key's count in its latest
// subset is kept beside it; the counts it leaves behind go to lists in the order
// they are left, so that counting a run's files one after another touches one place
// per key, and memory follows the (key, subset) pairs that occur rather than keys
// times subsets. pack() lays the counts out key by key for reading.
class SubsetCounts {
    struct Tally {
        uint32_t subset;
        uint32_t count;  // 0: the key has no counts yet
    };
    struct Left {
        uint32_t key;
        Tally tally;
    };

public:
    void clear();
    // A new key, without counts; keys are numbered from 0 in the order they are added.
    void addKey() { _latest.push_back({0, 0}); }
    // Room for keys keys without moving.
    void reserve(size_t keys) { _latest.reserve(keys); }
    // Keys added without counts up to n keys in all.
    void addKeys(size_t n) {
        _packed = false;
        _latest.resize(n, {0, 0});
    }
    // Adds n to the key's count in subset.
    void add(uint32_t key, unsigned subset, uint32_t n = 1) {
        _packed = false;
        addTo(key, subset, n, _left);
    }

    // Adds other's counts, its key k as key ids[k] and its subset s as subset first + s;
    // other's lists of counts left behind may be taken over.
    void addAll(SubsetCounts&& other, const uint32_t* ids, unsigned first);

    // Threads that add up counts side by side, each to keys of its own, keep the
    // counts they leave behind in lists of their own, kept here by keep().
    using LeftList = std::vector<Left>;
    // Adds the count of other's key theirs in its latest subset to key's.
    void addLatestOf(const SubsetCounts& other, uint32_t theirs, uint32_t key, LeftList& left) {
        const Tally& t = other._latest[theirs];
        if (t.count != 0)
            addTo(key, t.subset, t.count, left);
    }
    // Readies the key's latest count for reading by addLatestOf.
    void prefetch(uint32_t key) const { __builtin_prefetch(&_latest[key]); }
    // Once packed: readies the place of the key's counts for reading.
    __attribute__((always_inline)) void prefetchPacked(uint32_t key) const { __builtin_prefetch(&_packed_span[key]); }
    // Other's counts below their key's latest subset, its key k as key ids[k]: with
    // addLatestOf for every key of other, all of other's counts are added.
    static void addLeftOf(const SubsetCounts& other, const uint32_t* ids, LeftList& left);
    void keep(LeftList&& left);
    // Calls f(key, subset, count) for every count, in no order and, for a key and
    // subset, maybe in parts: enough to add them to other counts.
    template <class F>
    void forEachPart(F f) const {
        forEachLeft([&](const Left& e) { f(e.key, e.tally.subset, e.tally.count); });
        for (uint32_t key = 0; key < _latest.size(); ++key)
            if (_latest[key].count != 0)
                f(key, _latest[key].subset, _latest[key].count);
    }
    // Lays the counts out side by side with the keys in the given order (every key
    // once), so that reading them in that order reads memory in a row; until a count
    // is added. On up to threads threads.
    void pack(const std::vector<uint32_t>& order, unsigned threads = 1) const;

    // Once packed: the number of subsets with a count of the key.
    size_t subsetsOf(uint32_t key) const {
        assert(_packed);
        return _packed_span[key].end - _packed_span[key].begin;
    }
    // Once packed: calls f(subset, count) for every nonzero count of the key, subsets ascending.
    template <class F>
    void forEach(uint32_t key, F f) const {
        assert(_packed);
        const Span span = _packed_span[key];
        for (uint32_t e = span.begin; e != span.end; ++e)
            f(_packed_counts[e].subset, _packed_counts[e].count);
    }

private:
    // Where a key's packed counts are.
    struct Span {
        uint32_t begin;
        uint32_t end;
    };

    void addTo(uint32_t key, unsigned subset, uint32_t n, LeftList& left) {
        Tally& t = _latest[key];
        if (t.count == 0 || t.subset == subset) {
            t.subset = subset;
            t.count += n;
        } else {
            leave(key, subset, n, left);
        }
    }
    void leave(uint32_t key, unsigned subset, uint32_t n, LeftList& left);
    // Calls f(left) for every count left behind, in the order they were left.
    template <class F>
    void forEachLeft(F f) const {
        for (const LeftList& list : _kept)
            for (const Left& e : list)
                f(e);
        for (const Left& e : _left)
            f(e);
    }
    void tidyKey(uint32_t key, uint32_t left_end) const;

    static constexpr size_t kBlock = 16384;  // keys a block of the packing shared among threads

    std::vector<Tally, DefaultInit<Tally>> _latest;  // key -> its count in the highest subset that has one
    // The other counts, as they were left behind: lists kept whole, then the one added to.
    std::vector<LeftList> _kept;
    LeftList _left;
    // The same counts laid out by pack().
    mutable bool _packed = false;
    mutable std::vector<Tally, DefaultInit<Tally>> _packed_counts;  // filled side by side
    mutable std::vector<Span, DefaultInit<Span>> _packed_span;      // by key
};

}  // namespace qesta
