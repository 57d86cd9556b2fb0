#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "count/subset_counts.hpp"
#include "util/default_init.hpp"

namespace qesta {

// Counts per subset of every clade (a key of one split) and conditional clade
// (a key of three splits: parent, smaller child, larger child, the children
// disjoint and making up the parent). Each key gets a dense id in order of first
// insertion, and is stored by id as its first two splits' words: the larger child
// is the parent less the smaller. Key order (sortedIds) is the lexicographic order
// of the words, a key that is a prefix of another coming first, so that every
// clade key comes right before its conditional-clade keys.
class CCDMap {
public:
    using Id = uint32_t;

    // Empties the map; keys will have nwords words per split and nsubsets counts.
    // A default-constructed map must be reset before the first increment.
    void reset(unsigned nsubsets, unsigned nwords);

    // Adds one to the count of subset for the key of nsplits splits (nsplits * nwords words).
    Id increment(const uint64_t* key, unsigned nsplits, unsigned subset);
    // Id of the key of nsplits splits, added without counts if new; a conditional
    // clade's clade must be there.
    Id add(const uint64_t* key, unsigned nsplits);
    void addCount(Id id, unsigned subset, uint32_t n) { _counts.add(id, subset, n); }
    // Adds the keys of another map of the same width, without counts; returns the id
    // here of each of its keys, by its id there.
    std::vector<Id> addKeysOf(const CCDMap& other);
    // Adds the counts of another map, ours[id] the id here of its id (addKeysOf), its
    // subset s as subset first + s; its counts are taken over.
    void addCountsOf(CCDMap&& other, const std::vector<Id>& ours, unsigned first) {
        assert(ours.size() == other.size() && first + other._nsubsets <= _nsubsets);
        _counts.addAll(std::move(other._counts), ours.data(), first);
    }

    // Adds up the keys and counts of maps of this width into this empty map, on up to
    // threads threads; returns, by map, the id here of each of its keys, by its id there.
    // The maps' tables are let go on the way: they are left for reading their keys only.
    std::vector<std::vector<Id>> addUp(const std::vector<CCDMap*>& maps, unsigned threads);

    // Room for keys keys, the table grown at once to hold them.
    void reserve(size_t keys);

    size_t size() const { return _key_nsplits.size(); }
    bool empty() const { return _key_nsplits.empty(); }
    unsigned nsubsets() const { return _nsubsets; }
    unsigned nwords() const { return _nwords; }

    unsigned nsplits(Id id) const { return _key_nsplits[id]; }
    // Words of split k of the key, as stored: 0, or 1 for a conditional clade.
    const uint64_t* words(Id id, unsigned k = 0) const {
        assert(k < storedSplits(nsplits(id)));
        return &_words[wordsAt(id) + size_t(k) * _nwords];
    }
    // Words of child k of a conditional clade, 0 the smaller and 1 the larger, which
    // is worked out in room (nwords words).
    const uint64_t* child(Id id, unsigned k, uint64_t* room) const;
    // Once the key order is known (sortedIds): calls f(subset, count) for every subset
    // in which the key occurs, subsets ascending.
    template <class F>
    void forEachCount(Id id, F f) const {
        _counts.forEach(id, f);
    }
    // Once the key order is known: the number of subsets in which the key occurs.
    size_t subsetsOf(Id id) const { return _counts.subsetsOf(id); }
    // Id of the clade key that opens the given key's group (its first split alone).
    Id cladeOf(Id id) const { return _clade_of[id]; }
    // Adds one to the counts of subset for a conditional-clade key (3 * nwords words) and
    // for its clade (the first split alone); returns the conditional clade's id.
    Id incrementConditional(const uint64_t* key, unsigned subset);
    // The same for n such keys back to back; ids[i] gets the id of key i.
    void incrementConditionals(const uint64_t* keys, size_t n, unsigned subset, Id* ids);
    // The same for a conditional clade known by its id, and its clade's.
    void countConditional(Id id, Id clade, unsigned subset) {
        assert(clade == _clade_of[id]);
        _counts.add(clade, subset);
        _counts.add(id, subset);
    }
    // Id of the key of nsplits splits (nsplits * nwords words), if it has been counted;
    // a conditional clade is known by its first two splits, which decide the third.
    std::optional<Id> lookUp(const uint64_t* key, unsigned nsplits) const;

    // In a walk through the keys of order, at k of end: readies the keys some places
    // ahead for reading (their places and their counts' first, their words when nearer), as a map
    // larger than the cache is read out of order. Always inlined, as is prefetchWords:
    // a call that changes no memory is otherwise dropped as dead code.
    __attribute__((always_inline)) void prefetchAhead(const std::vector<Id>& order, size_t k, size_t end) const {
        if (k + 2 * kWalkAhead < end) {
            const Id id = order[k + 2 * kWalkAhead];
            __builtin_prefetch(&_key_nsplits[id]);
            _counts.prefetchPacked(id);
        }
        if (k + kWalkAhead < end)
            prefetchWords(order[k + kWalkAhead]);
    }
    // Readies the words of a key for reading.
    __attribute__((always_inline)) void prefetchWords(Id id) const {
        const uint64_t* first = &_words[wordsAt(id)];
        const uint64_t* last = first + size_t(storedSplits(_key_nsplits[id])) * _nwords - 1;
        __builtin_prefetch(first);
        __builtin_prefetch(last);  // a key may end on the next line
    }
    // Every id, in key order; sorted once (on up to threads threads) and kept until a key is added.
    const std::vector<Id>& sortedIds(unsigned threads = 1) const;

private:
    // The key's words are found from its id, and a tag that differs rules a key
    // out before any of them is read.
    struct Slot {
        Id id;         // kNone: empty
        uint32_t tag;  // high half of the key's hash, its lowest bit replaced by nsplits > 1
    };

    class Merge;  // the work of addUp (ccdmap_merge.cpp)

    // NW: the split width when known at compile time (the word loops then
    // unroll), else 0 (_nwords); every width gives the same results.
    template <unsigned NW = 0>
    unsigned width() const {
        return NW != 0 ? NW : _nwords;
    }
    // The splits stored of a key of nsplits splits.
    static unsigned storedSplits(unsigned nsplits) { return std::min(nsplits, 2u); }
    // Where the key's words begin: every key has room for two splits.
    template <unsigned NW = 0>
    size_t wordsAt(size_t id) const {
        return id * 2 * width<NW>();
    }
    template <unsigned NW = 0>
    uint64_t hashKey(const uint64_t* key, unsigned nsplits) const;
    static uint32_t tagOf(uint64_t hash, unsigned nsplits);
    template <unsigned NW>
    bool keyEquals(const Slot& slot, const uint64_t* key, unsigned nsplits) const;
    template <unsigned NW = 0>
    Id find(const uint64_t* key, unsigned nsplits, uint64_t hash) const;
    template <unsigned NW>
    void incrementConditionalsAs(const uint64_t* keys, size_t n, unsigned subset, Id* ids);
    // add at the split width NW (see width).
    template <unsigned NW>
    Id addAs(const uint64_t* key, unsigned nsplits);
    template <unsigned NW>
    Id insertConditional(const uint64_t* key, uint64_t hash, unsigned subset);
    // key: its stored splits at least; clade: the conditional clade's clade, kNone for a clade.
    Id insert(const uint64_t* key, unsigned nsplits, uint64_t hash, Id clade);
    void place(Id id, uint64_t hash);
    void grow();
    void rehash(size_t nslots);
    // Calls f(id, hash) for every key of map (this one or another of the same width)
    // in id order, the slot of each key's hash here fetched a few keys ahead of its
    // call: the table is larger than the cache.
    template <class F>
    void forEachKeyFetched(const CCDMap& map, F f) const {
        constexpr size_t kAhead = 8;
        uint64_t ahead[kAhead];  // the hashes of keys id .. id + kAhead - 1, by id % kAhead
        auto fetch = [&](size_t id) {
            ahead[id % kAhead] = map.hashKey(map.words(static_cast<Id>(id)), map.nsplits(static_cast<Id>(id)));
            __builtin_prefetch(&_slots[ahead[id % kAhead] & (_slots.size() - 1)]);
        };
        const size_t n = map.size();
        for (size_t id = 0; id < std::min(n, kAhead); ++id)
            fetch(id);
        for (size_t id = 0; id < n; ++id) {
            const uint64_t hash = ahead[id % kAhead];
            if (id + kAhead < n)
                fetch(id + kAhead);
            f(static_cast<Id>(id), hash);
        }
    }
    bool splitsIntoChildren(const uint64_t* key) const;

    // A key to sort by one of its splits: the split's first two words (the second 0
    // for one-word splits) beside the key's id, so that most comparisons read no map.
    struct SortKey {
        uint64_t first;
        uint64_t second;
        Id id;
    };
    using SortKeys = std::vector<SortKey, DefaultInit<SortKey>>;
    // Every id into _sorted, in key order.
    void sortIds(unsigned threads) const;
    SortKey sortKey(Id id, unsigned k) const;
    // Clades' keys (split 0) into key order through buffer (as long), on up to threads threads.
    void sortClades(SortKeys& clades, SortKey* buffer, unsigned threads) const;
    void sortClades(SortKey* first, SortKey* last, SortKey* buffer) const;
    bool radixPass(SortKey* first, SortKey* last, SortKey* buffer, std::array<size_t, 257>& bounds) const;
    // Whether a's split k comes before b's.
    bool splitBefore(const SortKey& a, const SortKey& b, unsigned k) const;

    static constexpr Id kNone = UINT32_MAX;
    static constexpr size_t kWalkAhead = 16;  // keys read ahead in a walk

    unsigned _nsubsets = 0;
    unsigned _nwords = 0;
    // Filled side by side when maps are added up (DefaultInit).
    std::vector<uint64_t, DefaultInit<uint64_t>> _words;      // key words by id, at wordsAt(id)
    std::vector<uint8_t, DefaultInit<uint8_t>> _key_nsplits;  // id -> 1 or 3
    std::vector<Id, DefaultInit<Id>> _clade_of;               // id -> id of [first split]
    SubsetCounts _counts;
    std::vector<Slot, DefaultInit<Slot>> _slots;  // open addressing by linear probing, at most half full
    mutable std::vector<Id> _sorted;              // sortedIds(), valid when it holds every id
    std::vector<uint64_t> _hashes;                // scratch: the hashes of a tree's keys
    std::vector<uint32_t> _new;                   // scratch: the places among them of those not found
};

}  // namespace qesta
