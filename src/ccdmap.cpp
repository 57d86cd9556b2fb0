/*
 * Counts clades and conditional clades per subset. A key is one split, or three for a conditional
 * clade, each of the same number of words; it gets the next free id on first sight. Ids index the
 * arrays of keys and counts, while an open-addressing table leads from a key's hash to its id.
 * reset must come first, as it sets the widths and the table that the searches rely on.
 */
#include "ccdmap.hpp"

#include <algorithm>
#include <cassert>

namespace qesta {

namespace {

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

void CCDMap::reset(unsigned nsubsets, unsigned nwords) {
    assert(nsubsets > 0 && nwords > 0);
    _nsubsets = nsubsets;
    _nwords = nwords;
    _words.clear();
    _key_offset.clear();
    _key_nsplits.clear();
    _clade_of.clear();
    _counts.clear();
    _sorted.clear();
    _slots.assign(1024, kNone);
    _slot_hash.assign(1024, 0);
}

// Starts from the length and mixes in one word at a time, so that the order of the words matters.
uint64_t CCDMap::hashKey(const uint64_t* key, size_t nw) const {
    uint64_t h = nw;
    for (size_t i = 0; i < nw; ++i)
        h = mix(h ^ key[i]) + i;
    return h;
}

bool CCDMap::keyEquals(Id id, const uint64_t* key, unsigned nsplits) const {
    return _key_nsplits[id] == nsplits && std::equal(key, key + size_t(nsplits) * _nwords, words(id));
}

// Linear probing; it ends because insert keeps the table at most half full, so an empty slot is
// always met. The mask needs a power of two as table size.
CCDMap::Id CCDMap::find(const uint64_t* key, unsigned nsplits, uint64_t hash) const {
    size_t mask = _slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Id id = _slots[i];
        if (id == kNone)
            return kNone;
        if (_slot_hash[i] == hash && keyEquals(id, key, nsplits))
            return id;
    }
}

CCDMap::Id CCDMap::insert(const uint64_t* key, unsigned nsplits, uint64_t hash) {
    // With 1024 slots, the 513th key doubles the table first.
    if (2 * (size() + 1) > _slots.size())
        grow();
    Id id = static_cast<Id>(size());
    _key_offset.push_back(_words.size());
    _key_nsplits.push_back(static_cast<uint8_t>(nsplits));
    _words.insert(_words.end(), key, key + size_t(nsplits) * _nwords);
    _counts.resize(_counts.size() + _nsubsets, 0.0);
    size_t mask = _slots.size() - 1;
    size_t i = hash & mask;
    while (_slots[i] != kNone)
        i = (i + 1) & mask;
    _slots[i] = id;
    _slot_hash[i] = hash;
    Id clade = id;
    if (nsplits > 1) {
        // The first split of a conditional clade is its clade, looked up as a key of its own.
        clade = find(key, 1, hashKey(key, _nwords));
        assert(clade != kNone);  // a clade is counted before its conditional clades
    }
    _clade_of.push_back(clade);
    return id;
}

// Stored hashes place the ids anew without reading the keys; the ids themselves do not change.
void CCDMap::grow() {
    std::vector<Id> slots(_slots.size() * 2, kNone);
    std::vector<uint64_t> hashes(slots.size(), 0);
    size_t mask = slots.size() - 1;
    for (size_t j = 0; j < _slots.size(); ++j) {
        if (_slots[j] == kNone)
            continue;
        size_t i = _slot_hash[j] & mask;
        while (slots[i] != kNone)
            i = (i + 1) & mask;
        slots[i] = _slots[j];
        hashes[i] = _slot_hash[j];
    }
    _slots.swap(slots);
    _slot_hash.swap(hashes);
}

CCDMap::Id CCDMap::increment(const uint64_t* key, unsigned nsplits, unsigned subset) {
    assert(subset < _nsubsets && (nsplits == 1 || nsplits == 3));
    uint64_t hash = hashKey(key, size_t(nsplits) * _nwords);
    Id id = find(key, nsplits, hash);
    if (id == kNone)
        id = insert(key, nsplits, hash);
    _counts[size_t(id) * _nsubsets + subset] += 1.0;
    return id;
}

// The order is kept until a key is added, as new counts do not affect it. A clade sorts just
// before its conditional clades, being a prefix of their keys.
const std::vector<CCDMap::Id>& CCDMap::sortedIds() const {
    if (_sorted.size() == size())
        return _sorted;
    std::vector<Id>& ids = _sorted;
    ids.resize(size());
    for (Id id = 0; id < ids.size(); ++id)
        ids[id] = id;
    std::sort(ids.begin(), ids.end(), [this](Id a, Id b) {
        const uint64_t* wa = words(a);
        const uint64_t* wb = words(b);
        return std::lexicographical_compare(wa, wa + size_t(nsplits(a)) * _nwords, wb,
                                            wb + size_t(nsplits(b)) * _nwords);
    });
    return ids;
}

}  // namespace qesta
