/*
 * Counts how often each set of ids occurs. add() sorts and encodes the ids into _code, hashes
 * those bytes and probes the slots: a hit raises the count inside the arena record, a miss appends
 * a record and fills the empty slot where the probe ended. The arena holds the full codes, so
 * grow() can rebuild the slots by walking the records with codeAt(), and their places stay valid.
 */
#include "count/topology_table.hpp"

#include <cassert>

#include "util/hash_mix.hpp"

namespace qesta {

// Shifting a 64-bit value by 64 is undefined, hence the separate all-ones mask; hash_bits of 3
// gives mask 7.
TopologyTable::TopologyTable(size_t initial_slots, unsigned hash_bits)
    : _slots(initial_slots, 0),
      _hash_mask(hash_bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << hash_bits) - 1) {
    // A power of two lets size - 1 serve as the probe mask; doubling in grow() keeps it so.
    assert(initial_slots >= 2 && (initial_slots & (initial_slots - 1)) == 0);
}

// Eight bytes at a time, each word folded in by a multiply, then mixed.
uint64_t TopologyTable::hashOf(const uint8_t* code, size_t length) const {
    constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
    // The tail is padded with zeros, so starting from the length lets codes that differ just in
    // trailing zero bytes hash differently.
    uint64_t h = length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, code + i, 8);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    uint64_t tail = 0;
    if (i < length)
        std::memcpy(&tail, code + i, length - i);
    return finalMix((h ^ tail) * kMultiplier) & _hash_mask;
}

bool TopologyTable::recordHolds(Place place, const std::vector<uint8_t>& code) const {
    const uint8_t* p = _arena.at(place) + sizeof(uint32_t);
    const uint32_t length = readVarint(p);
    return compareCodes(p, length, code.data(), code.size()) == 0;
}

// Appends a record; returns its place.
TopologyTable::Place TopologyTable::append(const std::vector<uint8_t>& code, unsigned count) {
    const uint32_t stored = count;
    // Room is taken for the longest varint; commit() below is given the bytes really written.
    uint8_t* const record = _arena.room(sizeof stored + kVarintRoom + code.size());
    std::memcpy(record, &stored, sizeof stored);
    uint8_t* p = writeVarint(record + sizeof stored, static_cast<uint32_t>(code.size()));
    std::memcpy(p, code.data(), code.size());
    const Place place = _arena.commit(static_cast<size_t>(p - record) + code.size());
    assert(place < kPlaceMask);
    ++_size;
    return place;
}

void TopologyTable::put(uint64_t slot, uint64_t hash) {
    const size_t mask = _slots.size() - 1;
    size_t i = hash & mask;
    while (_slots[i] != 0)
        i = (i + 1) & mask;
    _slots[i] = slot;
}

TopologyTable::Place TopologyTable::codeAt(Place place, const uint8_t*& code, uint32_t& length) const {
    const uint8_t* record = _arena.at(place);
    code = record + sizeof(uint32_t);
    length = readVarint(code);
    return _arena.after(place, static_cast<size_t>(code - record) + length);
}

// Doubles the slots; hashes are recomputed from the records.
void TopologyTable::grow() {
    // A slot keeps the top 24 bits of a hash but its index comes from the low bits, so old slots
    // can't be moved without rehashing.
    _slots.assign(_slots.size() * 2, 0);
    const uint8_t* code;
    uint32_t length;
    for (Place place = _arena.begin(), next; place != _arena.end(); place = next) {
        next = codeAt(place, code, length);
        const uint64_t hash = hashOf(code, length);
        put(slotOf(hash, place), hash);
    }
}

std::vector<TopologyTable::Place> TopologyTable::blockBounds(size_t every) const {
    assert(every > 0);
    std::vector<Place> bounds{_arena.begin()};
    const uint8_t* code;
    uint32_t length;
    size_t records = 0;
    // With every = 2 and five records, the bounds are records 0, 2 and 4, then the end.
    for (Place place = _arena.begin(); place != _arena.end(); place = codeAt(place, code, length))
        if (records++ % every == 0 && place != _arena.begin())
            bounds.push_back(place);
    if (!_arena.empty())
        bounds.push_back(_arena.end());
    return bounds;
}

void TopologyTable::add(std::vector<Id>& ids, unsigned count, std::optional<Id> max) {
    if (max)
        _sorter.sort(ids, *max);
    else
        _sorter.sort(ids);
    _code.clear();
    appendDeltas(_code, ids.data(), ids.data() + ids.size());
    // Must precede the mask and the probe, which depend on the slot count. It also leaves an empty
    // slot, without which the probe for a new code would never end. With 16 slots, growth comes
    // once 12 topologies are held.
    if (4 * (_size + 1) > 3 * _slots.size())
        grow();
    const uint64_t hash = hashOf(_code.data(), _code.size());
    const size_t mask = _slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = _slots[i];
        if (slot == 0) {
            _slots[i] = slotOf(hash, append(_code, count));
            return;
        }
        const Place place = (slot & kPlaceMask) - 1;
        // Equal tags don't prove equal codes, so the record's bytes decide.
        if ((slot >> kPlaceBits) == (hash >> kPlaceBits) && recordHolds(place, _code)) {
            uint8_t* record = _arena.at(place);
            const uint32_t total = countAt(record) + count;
            std::memcpy(record, &total, sizeof total);
            return;
        }
    }
}

}  // namespace qesta
