#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "count/ccdmap.hpp"
#include "count/delta_varint.hpp"
#include "count/distinct_sorter.hpp"
#include "util/record_arena.hpp"

namespace qesta {

// The distinct topologies of one subset with the number of trees of each. A
// topology is the set of ids (CCDMap) of the conditional clades of its internal
// nodes whose clade holds three or more taxa.
//
// Topologies live back to back in an arena (RecordArena), each as a record: its
// count (4 bytes), the length of its code (a varint) and its ascending ids as
// delta varints (delta_varint.hpp), about one byte an id. An open-addressing
// table (linear probing, at most 3/4 full) holds each record's place with the
// high bits of its hash; topologies are told apart by their codes, the hash only
// saving comparisons.
class TopologyTable {
public:
    using Id = CCDMap::Id;
    using Place = RecordArena::Place;

    // initial_slots: a power of two. hash_bits below 64 keep only the low bits
    // of every hash, so that tests can force collisions.
    explicit TopologyTable(size_t initial_slots = 16, unsigned hash_bits = 64);

    // Sorts ids ascending, then adds count to the count of that topology; max, when
    // given, is at least every id.
    void add(std::vector<Id>& ids, unsigned count = 1, std::optional<Id> max = std::nullopt);

    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    // Bytes held by the arena and the slots, not counting spare capacity.
    size_t bytes() const { return _arena.size() + _slots.size() * sizeof(uint64_t); }

    // Calls visit(ids, count) for every topology, in order of first addition,
    // with its ids ascending.
    template <class Visit>
    void forEach(Visit visit) const {
        forEachIn(_arena.begin(), _arena.end(), visit);
    }
    // The same for the records from place begin to place end (bounds of records).
    template <class Visit>
    void forEachIn(Place begin, Place end, Visit visit) const {
        std::vector<Id> ids;
        const uint8_t* code;
        uint32_t length;
        for (Place place = begin, next; place != end; place = next) {
            next = codeAt(place, code, length);
            ids.clear();
            readDeltas(code, code + length, ids);
            visit(static_cast<const std::vector<Id>&>(ids), countAt(_arena.at(place)));
        }
    }
    // Places of the first record and of every every-th after it, then the end:
    // the bounds of blocks of every records (one bound when empty).
    std::vector<Place> blockBounds(size_t every) const;

private:
    static unsigned countAt(const uint8_t* record) {
        uint32_t count;
        std::memcpy(&count, record, sizeof count);
        return count;
    }

    static uint64_t slotOf(uint64_t hash, Place place) { return ((hash >> kPlaceBits) << kPlaceBits) | (place + 1); }

    uint64_t hashOf(const uint8_t* code, size_t length) const;
    // The code of the record at place; returns the place of the next record.
    Place codeAt(Place place, const uint8_t*& code, uint32_t& length) const;
    bool recordHolds(Place place, const std::vector<uint8_t>& code) const;
    Place append(const std::vector<uint8_t>& code, unsigned count);
    void put(uint64_t slot, uint64_t hash);
    void grow();

    // A slot: 0 when empty, else (hash tag << kPlaceBits) | (place + 1).
    static constexpr unsigned kPlaceBits = 40;
    static constexpr uint64_t kPlaceMask = (uint64_t(1) << kPlaceBits) - 1;

    RecordArena _arena;
    std::vector<uint64_t> _slots;
    size_t _size = 0;
    uint64_t _hash_mask;
    DistinctSorter _sorter;
    std::vector<uint8_t> _code;  // scratch: the code of the topology being added
};

}  // namespace qesta
