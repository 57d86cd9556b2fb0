#include "count/ccdmap.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <numeric>

#include "util/default_init.hpp"
#include "util/hash_mix.hpp"
#include "util/parallel.hpp"

namespace qesta {

namespace {

constexpr size_t kInitialSlots = 64;                // a map per file of thousands must stay small
constexpr size_t kQuadrupleFrom = size_t(1) << 16;  // slots

// Adds one to n, returning its value before: on one thread a plain add, as a locked
// add waits for the writes before it, which then no longer overlap their misses.
uint32_t takeNext(std::atomic<uint32_t>& n, unsigned threads) {
    if (threads > 1)
        return n.fetch_add(1, std::memory_order_relaxed);
    const uint32_t value = n.load(std::memory_order_relaxed);
    n.store(value + 1, std::memory_order_relaxed);
    return value;
}

}  // namespace

void CCDMap::reset(unsigned nsubsets, unsigned nwords) {
    assert(nsubsets > 0 && nwords > 0);
    _nsubsets = nsubsets;
    _nwords = nwords;
    _words.clear();
    _key_nsplits.clear();
    _clade_of.clear();
    _counts.clear();
    _sorted.clear();
    _slots.assign(kInitialSlots, Slot{kNone, 0});
}

// Each word times its own odd multiplier, summed (independent multiplies), then mixed.
// A conditional clade's larger child is its parent less the smaller one, so the
// first two splits are hashed (the length stays in the hash).
template <unsigned NW>
uint64_t CCDMap::hashKey(const uint64_t* key, unsigned nsplits) const {
    const size_t nw = size_t(storedSplits(nsplits)) * width<NW>();
    uint64_t h = nsplits;
    for (size_t i = 0; i < nw; ++i)
        h += (key[i] ^ (i + 1)) * (0x9e3779b97f4a7c15ULL + 2 * i * 0xd6e8feb86659fd93ULL);
    return finalMix(h);
}

template uint64_t CCDMap::hashKey<0>(const uint64_t* key, unsigned nsplits) const;  // for merging

uint32_t CCDMap::tagOf(uint64_t hash, unsigned nsplits) {
    return (static_cast<uint32_t>(hash >> 32) & ~1u) | (nsplits > 1 ? 1u : 0u);
}

// The tags agree, and so do the numbers of splits. Conditional clades are told
// apart by their first two splits, the ones stored.
template <unsigned NW>
bool CCDMap::keyEquals(const Slot& slot, const uint64_t* key, unsigned nsplits) const {
    const uint64_t* stored = &_words[wordsAt<NW>(slot.id)];
    const size_t n = size_t(storedSplits(nsplits)) * width<NW>();
    for (size_t i = 0; i < n; ++i)
        if (stored[i] != key[i])
            return false;
    return true;
}

template <unsigned NW>
CCDMap::Id CCDMap::find(const uint64_t* key, unsigned nsplits, uint64_t hash) const {
    const size_t mask = _slots.size() - 1;
    const uint32_t tag = tagOf(hash, nsplits);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = _slots[i];
        if (slot.id == kNone)
            return kNone;
        if (slot.tag == tag && keyEquals<NW>(slot, key, nsplits))
            return slot.id;
    }
}

void CCDMap::place(Id id, uint64_t hash) {
    const size_t mask = _slots.size() - 1;
    size_t i = hash & mask;
    while (_slots[i].id != kNone)
        i = (i + 1) & mask;
    _slots[i] = Slot{id, tagOf(hash, nsplits(id))};
}

CCDMap::Id CCDMap::insert(const uint64_t* key, unsigned nsplits, uint64_t hash, Id clade) {
    assert((nsplits == 1) == (clade == kNone));
    if (2 * (size() + 1) > _slots.size())
        grow();
    Id id = static_cast<Id>(size());
    _key_nsplits.push_back(static_cast<uint8_t>(nsplits));
    _words.resize(wordsAt(id + 1));
    std::copy(key, key + size_t(storedSplits(nsplits)) * _nwords, &_words[wordsAt(id)]);
    _counts.addKey();
    place(id, hash);
    _clade_of.push_back(nsplits == 1 ? id : clade);
    return id;
}

// A conditional clade's children are disjoint and make up its clade: its smaller child
// decides it among its clade's (key order relies on this).
bool CCDMap::splitsIntoChildren(const uint64_t* key) const {
    for (unsigned w = 0; w < _nwords; ++w)
        if ((key[_nwords + w] & key[2 * _nwords + w]) != 0 || (key[_nwords + w] | key[2 * _nwords + w]) != key[w])
            return false;
    return true;
}

// Doubles the table, or quadruples it once large: fewer keys placed anew, and fewer
// tables touched on the way; hashes are recomputed from the stored keys. The keys get
// room for as many as it holds, so that they are not moved in between.
void CCDMap::grow() {
    const size_t keys = _slots.size() * (_slots.size() >= kQuadrupleFrom ? 4 : 2) / 2;
    reserve(keys);
}

// Every key placed anew in a table of nslots slots.
void CCDMap::rehash(size_t nslots) {
    _slots.assign(nslots, Slot{kNone, 0});
    forEachKeyFetched(*this, [&](Id id, uint64_t hash) { place(id, hash); });
}

// Grown at least twofold, so that merges one after another move each key a few times only.
void CCDMap::reserve(size_t keys) {
    if (keys > _key_nsplits.capacity()) {
        const size_t room = std::max(keys, 2 * _key_nsplits.capacity());
        _words.reserve(wordsAt(room));
        _key_nsplits.reserve(room);
        _clade_of.reserve(room);
        _counts.reserve(room);
    }
    size_t nslots = _slots.size();
    while (2 * keys > nslots)
        nslots *= 2;
    if (nslots != _slots.size())
        rehash(nslots);
}

CCDMap::Id CCDMap::increment(const uint64_t* key, unsigned nsplits, unsigned subset) {
    assert(subset < _nsubsets);
    const Id id = add(key, nsplits);
    _counts.add(id, subset);
    return id;
}

CCDMap::Id CCDMap::add(const uint64_t* key, unsigned nsplits) { return addAs<0>(key, nsplits); }

template <unsigned NW>
CCDMap::Id CCDMap::addAs(const uint64_t* key, unsigned nsplits) {
    assert(nsplits == 1 || nsplits == 3);
    const uint64_t hash = hashKey<NW>(key, nsplits);
    const Id id = find<NW>(key, nsplits, hash);
    if (id != kNone)
        return id;
    Id clade = kNone;
    if (nsplits > 1) {
        assert(splitsIntoChildren(key));
        clade = find<NW>(key, 1, hashKey<NW>(key, 1));
        assert(clade != kNone);  // a clade is counted before its conditional clades
    }
    return insert(key, nsplits, hash, clade);
}

// Their keys in their order, which puts every clade before its conditional clades.
std::vector<CCDMap::Id> CCDMap::addKeysOf(const CCDMap& other) {
    assert(other._nwords == _nwords);
    const size_t n = other.size();
    reserve(size() + n);  // at most every key new
    std::vector<Id> ours(n);
    forEachKeyFetched(other, [&](Id id, uint64_t hash) {
        const uint64_t* key = other.words(id);
        const unsigned nsplits = other.nsplits(id);
        Id our = find(key, nsplits, hash);
        if (our == kNone)
            our = insert(key, nsplits, hash, nsplits == 1 ? kNone : ours[other._clade_of[id]]);
        ours[id] = our;
    });
    return ours;
}

CCDMap::Id CCDMap::incrementConditional(const uint64_t* key, unsigned subset) {
    Id id;
    incrementConditionals(key, 1, subset, &id);
    return id;
}

void CCDMap::incrementConditionals(const uint64_t* keys, size_t n, unsigned subset, Id* ids) {
    switch (_nwords) {
    case 1: incrementConditionalsAs<1>(keys, n, subset, ids); break;
    case 2: incrementConditionalsAs<2>(keys, n, subset, ids); break;
    default: incrementConditionalsAs<0>(keys, n, subset, ids);
    }
}

// A conditional clade found needs no second search for its clade. The keys' slots
// are fetched a few keys ahead of their search: a large map is not in cache. New
// ones are added after the search, in order, the slots of their clades fetched
// meanwhile (a tree's keys are distinct: the search finds the same ids).
template <unsigned NW>
void CCDMap::incrementConditionalsAs(const uint64_t* keys, size_t n, unsigned subset, Id* ids) {
    assert(subset < _nsubsets && width<NW>() == _nwords);
    constexpr size_t kAhead = 8;
    const size_t stride = size_t(3) * width<NW>();
    const size_t mask = _slots.size() - 1;
    _hashes.resize(n);
    for (size_t i = 0; i < n; ++i) {
        _hashes[i] = hashKey<NW>(keys + i * stride, 3);
        if (i < kAhead)
            __builtin_prefetch(&_slots[_hashes[i] & mask]);
    }
    _new.clear();
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n)
            __builtin_prefetch(&_slots[_hashes[i + kAhead] & mask]);
        const uint64_t* key = keys + i * stride;
        const Id id = find<NW>(key, 3, _hashes[i]);
        if (id == kNone) {
            _new.push_back(static_cast<uint32_t>(i));
            __builtin_prefetch(&_slots[hashKey<NW>(key, 1) & mask]);
        } else {
            countConditional(id, _clade_of[id], subset);
        }
        ids[i] = id;
    }
    for (uint32_t i : _new) {
        ids[i] = insertConditional<NW>(keys + i * stride, _hashes[i], subset);
        _counts.add(ids[i], subset);
    }
}

// A new conditional clade, its clade counted (and added if new); its own count stays 0.
template <unsigned NW>
__attribute__((noinline)) CCDMap::Id CCDMap::insertConditional(const uint64_t* key, uint64_t hash, unsigned subset) {
    assert(splitsIntoChildren(key));
    const Id clade = addAs<NW>(key, 1);
    _counts.add(clade, subset);
    return insert(key, 3, hash, clade);
}

const uint64_t* CCDMap::child(Id id, unsigned k, uint64_t* room) const {
    assert(nsplits(id) == 3 && k < 2);
    if (k == 0)
        return words(id, 1);
    const uint64_t* clade = words(id, 0);
    const uint64_t* smaller = words(id, 1);
    for (unsigned w = 0; w < _nwords; ++w)
        room[w] = clade[w] & ~smaller[w];
    return room;
}

std::optional<CCDMap::Id> CCDMap::lookUp(const uint64_t* key, unsigned nsplits) const {
    if (_slots.empty())
        return std::nullopt;
    Id id = find(key, nsplits, hashKey(key, nsplits));
    if (id == kNone)
        return std::nullopt;
    return id;
}

// The counts are read in key order from here on: packed once the sort's room is
// freed, which they then take.
const std::vector<CCDMap::Id>& CCDMap::sortedIds(unsigned threads) const {
    if (_sorted.size() == size())
        return _sorted;
    sortIds(threads);
    _counts.pack(_sorted, threads);
    return _sorted;
}

// Key order as two sorts: the clades by their split, then each clade's conditional
// clades, which follow it, by their smaller child (which decides the larger). The keys
// are read in blocks side by side, the clades' written each block in its place; a
// clade's conditional clades reach its places in any order, which their sort undoes.
void CCDMap::sortIds(unsigned threads) const {
    constexpr size_t kBlock = 16384;  // keys a block
    const size_t nblocks = (size() + kBlock - 1) / kBlock;
    auto eachBlock = [&](auto f) {
        parallelFor(nblocks, threads, [&](size_t b, unsigned) {
            f(b, static_cast<Id>(b * kBlock), static_cast<Id>(std::min(size(), (b + 1) * kBlock)));
        });
    };
    // By clade id: the number of its conditional clades, then the place of the next one.
    std::vector<std::atomic<uint32_t>> next(size());
    // By block: the clades of the blocks before it.
    std::vector<uint32_t> clades_before(nblocks + 1, 0);
    eachBlock([&](size_t b, Id first, Id end) {
        uint32_t n = 0;
        for (Id id = first; id < end; ++id) {
            if (nsplits(id) == 1)
                ++n;
            else
                takeNext(next[_clade_of[id]], threads);
        }
        clades_before[b + 1] = n;
    });
    std::partial_sum(clades_before.begin(), clades_before.end(), clades_before.begin());
    const size_t nclades = clades_before.back();
    SortKeys clades(nclades);  // each block's written in its place
    eachBlock([&](size_t b, Id first, Id end) {
        SortKey* key = clades.data() + clades_before[b];
        for (Id id = first; id < end; ++id)
            if (nsplits(id) == 1)
                *key++ = sortKey(id, 0);
    });
    // The conditional clades' keys at their places, first room for sorting the clades'.
    SortKeys keys(std::max(size() - nclades, nclades));
    sortClades(clades, keys.data(), threads);
    // By place in clades: the conditional clades of the clades before it. The clade
    // goes at place + before[place] in the order, its conditional clades after it.
    std::vector<uint32_t> before(clades.size() + 1);
    for (size_t k = 0; k < clades.size(); ++k) {
        std::atomic<uint32_t>& n = next[clades[k].id];
        before[k + 1] = before[k] + n.load(std::memory_order_relaxed);
        n.store(before[k], std::memory_order_relaxed);
    }
    eachBlock([&](size_t, Id first, Id end) {
        for (Id id = first; id < end; ++id)
            if (nsplits(id) == 3)
                keys[takeNext(next[_clade_of[id]], threads)] = sortKey(id, 1);
    });
    _sorted.resize(size());
    parallelForEach(clades.size(), 1024, threads, [&](size_t k) {
        SortKey* first = keys.data() + before[k];
        SortKey* last = keys.data() + before[k + 1];
        std::sort(first, last, [this](const SortKey& a, const SortKey& b) { return splitBefore(a, b, 1); });
        _sorted[k + before[k]] = clades[k].id;
        std::transform(first, last, _sorted.begin() + k + before[k] + 1, [](const SortKey& key) { return key.id; });
    });
}

namespace {

// The 8 bits of a sort key's first two words (as one number, the first word the
// high half) from bit shift up.
unsigned radixDigit(uint64_t first, uint64_t second, unsigned shift) {
    const uint64_t bits =
        shift >= 64 ? first >> (shift - 64) : (second >> shift) | (shift > 56 ? first << (64 - shift) : 0);
    return static_cast<unsigned>(bits & 0xff);
}

}  // namespace

// Keys are distinct: every way of sorting them gives the one order. A radix sort on
// the first two words, from the highest bit on which the keys of a range differ;
// ranges of few keys, or of keys that agree there, are sorted by comparing them. The
// ranges of the first digit are sorted side by side.
void CCDMap::sortClades(SortKeys& clades, SortKey* buffer, unsigned threads) const {
    std::array<size_t, 257> bounds{};
    if (!radixPass(clades.data(), clades.data() + clades.size(), buffer, bounds))
        return;
    parallelFor(256, threads, [&](size_t d, unsigned) {
        sortClades(clades.data() + bounds[d], clades.data() + bounds[d + 1], buffer + bounds[d]);
    });
}

void CCDMap::sortClades(SortKey* first, SortKey* last, SortKey* buffer) const {
    std::array<size_t, 257> bounds{};
    if (!radixPass(first, last, buffer, bounds))
        return;
    for (size_t d = 0; d < 256; ++d)
        if (bounds[d + 1] - bounds[d] > 1)
            sortClades(first + bounds[d], first + bounds[d + 1], buffer + bounds[d]);
}

// One digit's pass of the radix sort of [first, last), through buffer (as long): the
// keys put in order of their digit, bounds[d] where those of digit d begin (the last
// entry the range's length). False if the range was sorted by comparing its keys.
bool CCDMap::radixPass(SortKey* first, SortKey* last, SortKey* buffer, std::array<size_t, 257>& bounds) const {
    constexpr ptrdiff_t kCompared = 32;  // keys of a range sorted by comparing them, at the most
    auto before = [this](const SortKey& a, const SortKey& b) { return splitBefore(a, b, 0); };
    uint64_t differ_first = 0;
    uint64_t differ_second = 0;
    for (const SortKey* key = first; key != last; ++key) {
        differ_first |= key->first ^ first->first;
        differ_second |= key->second ^ first->second;
    }
    if (last - first <= kCompared || (differ_first == 0 && differ_second == 0)) {
        std::sort(first, last, before);
        return false;
    }
    const unsigned top = differ_first != 0 ? 127 - __builtin_clzll(differ_first) : 63 - __builtin_clzll(differ_second);
    const unsigned shift = top >= 7 ? top - 7 : 0;
    std::array<size_t, 257> at{};
    for (const SortKey* key = first; key != last; ++key)
        ++at[radixDigit(key->first, key->second, shift) + 1];
    std::partial_sum(at.begin(), at.end(), at.begin());
    bounds = at;
    for (const SortKey* key = first; key != last; ++key)
        buffer[at[radixDigit(key->first, key->second, shift)]++] = *key;
    std::copy(buffer, buffer + (last - first), first);
    return true;
}

CCDMap::SortKey CCDMap::sortKey(Id id, unsigned k) const {
    const uint64_t* split = words(id, k);
    return {split[0], _nwords > 1 ? split[1] : 0, id};
}

// Splits of more than two words that agree in their first two are told apart by the rest.
bool CCDMap::splitBefore(const SortKey& a, const SortKey& b, unsigned k) const {
    if (a.first != b.first)
        return a.first < b.first;
    if (a.second != b.second || _nwords <= 2)
        return a.second < b.second;
    const uint64_t* x = words(a.id, k) + 2;
    const uint64_t* y = words(b.id, k) + 2;
    return std::lexicographical_compare(x, x + _nwords - 2, y, y + _nwords - 2);
}

}  // namespace qesta
