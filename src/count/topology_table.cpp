#include "count/topology_table.hpp"

#include <cassert>

#include "util/hash_mix.hpp"

namespace qesta {

TopologyTable::TopologyTable(size_t initial_slots, unsigned hash_bits)
    : _slots(initial_slots, 0),
      _hash_mask(hash_bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << hash_bits) - 1) {
    assert(initial_slots >= 2 && (initial_slots & (initial_slots - 1)) == 0);
}

// Eight bytes at a time, each word folded in by a multiply, then mixed.
uint64_t TopologyTable::hashOf(const uint8_t* code, size_t length) const {
    constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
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

bool TopologyTable::recordHolds(size_t offset, const std::vector<uint8_t>& code) const {
    const uint8_t* p = _arena.data() + offset + sizeof(uint32_t);
    const uint32_t length = readVarint(p);
    return compareCodes(p, length, code.data(), code.size()) == 0;
}

// Appends a record; returns its offset.
size_t TopologyTable::append(const std::vector<uint8_t>& code, unsigned count) {
    const size_t offset = _arena.size();
    assert(offset < kOffsetMask);
    const uint32_t stored = count;
    _arena.resize(offset + sizeof stored);
    std::memcpy(_arena.data() + offset, &stored, sizeof stored);
    appendVarint(_arena, static_cast<uint32_t>(code.size()));
    _arena.insert(_arena.end(), code.begin(), code.end());
    ++_size;
    return offset;
}

void TopologyTable::place(uint64_t slot, uint64_t hash) {
    const size_t mask = _slots.size() - 1;
    size_t i = hash & mask;
    while (_slots[i] != 0)
        i = (i + 1) & mask;
    _slots[i] = slot;
}

size_t TopologyTable::codeAt(size_t offset, const uint8_t*& code, uint32_t& length) const {
    code = _arena.data() + offset + sizeof(uint32_t);
    length = readVarint(code);
    return static_cast<size_t>(code - _arena.data()) + length;
}

// Doubles the slots; hashes are recomputed from the records.
void TopologyTable::grow() {
    _slots.assign(_slots.size() * 2, 0);
    const uint8_t* code;
    uint32_t length;
    for (size_t offset = 0, next; offset != _arena.size(); offset = next) {
        next = codeAt(offset, code, length);
        const uint64_t hash = hashOf(code, length);
        place(slotOf(hash, offset), hash);
    }
}

std::vector<size_t> TopologyTable::blockBounds(size_t every) const {
    assert(every > 0);
    std::vector<size_t> bounds{0};
    const uint8_t* code;
    uint32_t length;
    size_t records = 0;
    for (size_t offset = 0; offset != _arena.size(); offset = codeAt(offset, code, length))
        if (records++ % every == 0 && offset != 0)
            bounds.push_back(offset);
    if (!_arena.empty())
        bounds.push_back(_arena.size());
    return bounds;
}

void TopologyTable::add(std::vector<Id>& ids, unsigned count, std::optional<Id> max) {
    if (max)
        _sorter.sort(ids, *max);
    else
        _sorter.sort(ids);
    _code.clear();
    appendDeltas(_code, ids.data(), ids.data() + ids.size());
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
        const size_t offset = (slot & kOffsetMask) - 1;
        if ((slot >> kOffsetBits) == (hash >> kOffsetBits) && recordHolds(offset, _code)) {
            const uint32_t total = countAt(_arena.data() + offset) + count;
            std::memcpy(_arena.data() + offset, &total, sizeof total);
            return;
        }
    }
}

}  // namespace qesta
