#include <algorithm>
#include <cassert>
#include <utility>

#include "count/ccdmap.hpp"
#include "util/parallel.hpp"

namespace qesta {

namespace {

constexpr size_t kPartsPerThread = 4;  // parts of about equal work, shared out as threads come free
constexpr size_t kLeastRange = 64;     // slots of a part's range of a table, at the least

size_t powerOfTwoAtLeast(size_t n) {
    size_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

unsigned log2Of(size_t powerOfTwo) { return static_cast<unsigned>(__builtin_ctzll(powerOfTwo)); }

}  // namespace

// The keys are shared out among parts by the hash bits just below the top of a base
// table size's index: every table of that size or more holds a part's keys in ranges
// of slots of its own (runs of keys spilling over their ends), which are read, and
// here filled, side by side with the other parts'. Smaller tables are read whole by
// every part. Each part numbers its keys in a table of its own as they are met,
// clades apart from conditional clades; the ids here follow the parts in order, every
// clade before every conditional clade, as addKeysOf leaves them.
class CCDMap::Merge {
public:
    Merge(CCDMap& into, const std::vector<CCDMap*>& maps, unsigned threads)
        : _into(into),
          _maps(maps),
          _threads(threads),
          _nparts(powerOfTwoAtLeast(kPartsPerThread * threads)),
          _parts(_nparts) {
        size_t smallest = SIZE_MAX;
        for (const CCDMap* map : maps) {
            if (!map->empty())
                smallest = std::min(smallest, map->_slots.size());
            _most = std::max(_most, map->size());
            _met += map->size();
        }
        _base = std::max(smallest == SIZE_MAX ? 0 : smallest, _nparts * kLeastRange);
        _range = _base / _nparts;
        _range_bits = log2Of(_range);
        _base_bits = log2Of(_base);
    }

    std::vector<std::vector<Id>> run() {
        std::vector<std::vector<Id>> ids;
        for (const CCDMap* map : _maps)
            ids.emplace_back(map->size());
        parallelFor(_nparts, _threads, [&](size_t p, unsigned) { numberPart(p); });
        for (CCDMap* map : _maps)  // their tables are read no more: room for this one's
            decltype(map->_slots)().swap(map->_slots);
        give();
        makeRoom();
        parallelFor(_nparts, _threads, [&](size_t p, unsigned) { fill(p, ids); });
        parallelFor(_nparts, _threads, [&](size_t p, unsigned) { linkClades(p, ids); });
        SubsetCounts::LeftList left;
        for (size_t k = 0; k < _maps.size(); ++k)
            SubsetCounts::addLeftOf(_maps[k]->_counts, ids[k].data(), left);
        _into._counts.keep(std::move(left));
        for (Part& part : _parts) {
            _into._counts.keep(std::move(part.left));
            for (const auto& [id, hash] : part.unplaced)
                _into.place(id, hash);
        }
        return ids;
    }

private:
    static constexpr Id kConditional = Id(1) << 31;  // in a number: the key is a conditional clade

    // A key of a map met: the map's place, its id there and its number in the part.
    struct Met {
        uint32_t map;
        Id id;
        Id number;
    };
    // A key of the part: its words and hash, and where it was first met.
    struct Key {
        const uint64_t* words;
        uint64_t hash;
        uint32_t map;
        Id id;
    };
    struct Slot {
        Id number;  // kNone: empty
        uint32_t tag;
        const uint64_t* words;
    };
    struct Part {
        std::vector<Slot> slots;
        std::vector<Met> met;                           // every key of every map that falls here, as met
        std::vector<Key> keys[2];                       // the part's clades and conditional clades, by number
        Id first[2] = {0, 0};                           // the ids here of the first of each
        std::vector<std::pair<Id, uint64_t>> unplaced;  // keys here, with their hash, whose slot lies past the range
        SubsetCounts::LeftList left;
    };

    size_t partOf(uint64_t hash) const { return (hash >> _range_bits) & (_nparts - 1); }
    // A part's table is indexed by the hash bits above those that pick the part.
    size_t homeInPart(uint64_t hash) const { return hash >> _base_bits; }

    // Calls f(id, words, nsplits, hash) for every key of map in part p, all read from its slot and words.
    template <class F>
    void forEachIn(const CCDMap& map, size_t p, F f) const {
        const auto& slots = map._slots;
        const size_t mask = slots.size() - 1;
        // Calls f for the key of a slot in use if its hash passes.
        auto visit = [&](const CCDMap::Slot& slot, auto passes) {
            if (slot.id == kNone)
                return;
            const uint64_t* words = map.words(slot.id);
            const unsigned nsplits = (slot.tag & 1) != 0 ? 3 : 1;
            const uint64_t hash = map.hashKey(words, nsplits);
            if (passes(hash))
                f(slot.id, words, nsplits, hash);
        };
        if (map.empty())
            return;
        if (slots.size() < _base) {
            for (const CCDMap::Slot& slot : slots)
                visit(slot, [&](uint64_t hash) { return partOf(hash) == p; });
            return;
        }
        // The keys whose home is in a range lie from its first slot to the first empty one past its end.
        constexpr size_t kAhead = 8;
        for (size_t begin = p * _range; begin < slots.size(); begin += _base) {
            for (size_t i = begin; i < begin + _range || slots[i & mask].id != kNone; ++i) {
                if (const Id ahead = slots[(i + kAhead) & mask].id; ahead != kNone)
                    __builtin_prefetch(map.words(ahead));
                visit(slots[i & mask], [&](uint64_t hash) { return (hash & mask) - begin < _range; });
            }
        }
    }

    // Every key of part p numbered.
    void numberPart(size_t p) {
        Part& part = _parts[p];
        // Room for the part's share of about as many keys as the largest map and the others' (some new).
        part.slots.assign(powerOfTwoAtLeast(std::max<size_t>(16, (_most + _met) / _nparts)), Slot{kNone, 0, nullptr});
        part.met.reserve(_met / _nparts + _met / _nparts / 4 + 16);  // a part's share and some
        // Each key waits a few keys while its slot here is fetched.
        struct Waiting {
            Key key;
            unsigned nsplits;
        };
        constexpr size_t kAhead = 8;
        Waiting waiting[kAhead];
        size_t n = 0;
        auto settle = [&](const Waiting& w) {
            part.met.push_back({w.key.map, w.key.id, numberOf(part, w.nsplits, w.key)});
        };
        for (uint32_t k = 0; k < _maps.size(); ++k) {
            forEachIn(*_maps[k], p, [&](Id id, const uint64_t* words, unsigned nsplits, uint64_t hash) {
                __builtin_prefetch(&part.slots[homeInPart(hash) & (part.slots.size() - 1)]);
                Waiting& w = waiting[n++ % kAhead];
                if (n > kAhead)
                    settle(w);
                w = {{words, hash, k, id}, nsplits};
            });
        }
        for (size_t i = n > kAhead ? n - kAhead : 0; i < n; ++i)
            settle(waiting[i % kAhead]);
        std::vector<Slot>().swap(part.slots);
    }

    // The key's number in its part, given it if new.
    Id numberOf(Part& part, unsigned nsplits, const Key& key) {
        const size_t nkeys = part.keys[0].size() + part.keys[1].size();
        if (2 * (nkeys + 1) > part.slots.size())
            grow(part);
        const size_t mask = part.slots.size() - 1;
        const uint32_t tag = tagOf(key.hash, nsplits);
        const size_t nwords = size_t(storedSplits(nsplits)) * _into._nwords;
        for (size_t i = homeInPart(key.hash) & mask;; i = (i + 1) & mask) {
            Slot& slot = part.slots[i];
            if (slot.number == kNone) {
                std::vector<Key>& keys = part.keys[nsplits > 1];
                assert(keys.size() < kConditional - 1);
                slot = {static_cast<Id>(keys.size()) | (nsplits > 1 ? kConditional : 0), tag, key.words};
                keys.push_back(key);
                return slot.number;
            }
            if (slot.tag == tag && std::equal(key.words, key.words + nwords, slot.words))
                return slot.number;
        }
    }

    // Doubles the part's table, its keys placed anew.
    void grow(Part& part) const {
        part.slots.assign(part.slots.size() * 2, Slot{kNone, 0, nullptr});
        const size_t mask = part.slots.size() - 1;
        for (unsigned kind : {0u, 1u}) {
            for (size_t k = 0; k < part.keys[kind].size(); ++k) {
                const Key& key = part.keys[kind][k];
                size_t i = homeInPart(key.hash) & mask;
                while (part.slots[i].number != kNone)
                    i = (i + 1) & mask;
                part.slots[i] = {static_cast<Id>(k) | (kind == 1 ? kConditional : 0),
                                 tagOf(key.hash, kind == 1 ? 3 : 1), key.words};
            }
        }
    }

    // The parts' first ids.
    void give() {
        size_t next = 0;
        for (unsigned kind : {0u, 1u}) {
            if (kind == 1)
                _nclades = next;
            for (Part& part : _parts) {
                part.first[kind] = static_cast<Id>(next);
                next += part.keys[kind].size();
            }
        }
        assert(next < kNone);
        _nkeys = next;
    }

    // Room here for every key, the table's slots left for their parts to empty.
    void makeRoom() {
        _into._words.resize(_into.wordsAt(_nkeys));
        _into._key_nsplits.resize(_nkeys);
        _into._clade_of.resize(_nkeys);
        _into._counts.addKeys(_nkeys);
        _into._slots.resize(std::max({_base, powerOfTwoAtLeast(2 * _nkeys), _into._slots.size()}));
    }

    // The part's ids given, their counts added and their keys placed.
    void fill(size_t p, std::vector<std::vector<Id>>& ids) {
        Part& part = _parts[p];
        constexpr size_t kAhead = 16;
        for (size_t m = 0; m < part.met.size(); ++m) {
            if (m + kAhead < part.met.size()) {
                const Met& ahead = part.met[m + kAhead];
                __builtin_prefetch(&ids[ahead.map][ahead.id], 1);
                _maps[ahead.map]->_counts.prefetch(ahead.id);
            }
            const Met& met = part.met[m];
            const Id id = part.first[(met.number & kConditional) != 0] + (met.number & ~kConditional);
            ids[met.map][met.id] = id;
            _into._counts.addLatestOf(_maps[met.map]->_counts, met.id, id, part.left);
        }
        std::vector<Met>().swap(part.met);
        for (size_t begin = p * _range; begin < _into._slots.size(); begin += _base)
            std::fill_n(&_into._slots[begin], _range, CCDMap::Slot{kNone, 0});
        const size_t nwords = _into._nwords;
        for (unsigned kind : {0u, 1u}) {
            const unsigned nsplits = kind == 0 ? 1 : 3;
            const std::vector<Key>& keys = part.keys[kind];
            for (size_t k = 0; k < keys.size(); ++k) {
                if (k + kAhead < keys.size()) {
                    __builtin_prefetch(keys[k + kAhead].words);
                    __builtin_prefetch(&_into._slots[keys[k + kAhead].hash & (_into._slots.size() - 1)]);
                }
                const Key& first = keys[k];
                const Id id = static_cast<Id>(part.first[kind] + k);
                std::copy(first.words, first.words + storedSplits(nsplits) * nwords, &_into._words[_into.wordsAt(id)]);
                _into._key_nsplits[id] = static_cast<uint8_t>(nsplits);
                _into._clade_of[id] = id;
                placeInRange(id, first.hash, part);
            }
        }
    }

    // A key placed in its home's range, or left for later past it.
    void placeInRange(Id id, uint64_t hash, Part& part) {
        const size_t mask = _into._slots.size() - 1;
        const size_t end = ((hash & mask) | (_range - 1)) + 1;
        for (size_t i = hash & mask; i < end; ++i) {
            if (_into._slots[i].id == kNone) {
                _into._slots[i] = CCDMap::Slot{id, tagOf(hash, _into.nsplits(id))};
                return;
            }
        }
        part.unplaced.emplace_back(id, hash);
    }

    // Each conditional clade of the part given its clade's id.
    void linkClades(size_t p, const std::vector<std::vector<Id>>& ids) {
        Part& part = _parts[p];
        for (size_t k = 0; k < part.keys[1].size(); ++k) {
            const Key& first = part.keys[1][k];
            _into._clade_of[part.first[1] + k] = ids[first.map][_maps[first.map]->_clade_of[first.id]];
        }
        for (std::vector<Key>& keys : part.keys)
            std::vector<Key>().swap(keys);
    }

    CCDMap& _into;
    const std::vector<CCDMap*>& _maps;
    const unsigned _threads;
    const size_t _nparts;
    size_t _base;   // the smallest table read in ranges
    size_t _range;  // slots of a range
    unsigned _base_bits;
    unsigned _range_bits;
    size_t _most = 0;  // keys of the largest map
    size_t _met = 0;   // keys of all maps
    size_t _nclades = 0;
    size_t _nkeys = 0;
    std::vector<Part> _parts;
};

std::vector<std::vector<CCDMap::Id>> CCDMap::addUp(const std::vector<CCDMap*>& maps, unsigned threads) {
    assert(empty());
    for ([[maybe_unused]] const CCDMap* map : maps)
        assert(map->_nwords == _nwords && map->_nsubsets == _nsubsets);
    _sorted.clear();
    return Merge(*this, maps, std::max(threads, 1u)).run();
}

}  // namespace qesta
