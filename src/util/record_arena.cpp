/*
 * Adds chunks for records to be written into and deep-copies an arena, keeping the chunks' order,
 * so that a place found in one arena is good in its copy.
 */
#include "util/record_arena.hpp"

#include <algorithm>

namespace qesta {

RecordArena::RecordArena(const RecordArena& other) : _size(other._size), _capacity(other._capacity) {
    _chunks.reserve(other._chunks.size());
    for (const Chunk& chunk : other._chunks) {
        _chunks.push_back({std::unique_ptr<uint8_t[]>(new uint8_t[chunk.capacity]), chunk.used, chunk.capacity});
        std::copy(chunk.bytes.get(), chunk.bytes.get() + chunk.used, _chunks.back().bytes.get());
    }
}

void RecordArena::addChunk(size_t n) {
    assert(n <= kMaxChunk);
    // With 0, 256 and 512 bytes held the next chunk gets 256, 256 and 512; a larger n gets n.
    const size_t capacity = std::max(n, std::clamp(_capacity, kFirstChunk, kMaxChunk));
    // Left unwritten: its pages are first touched by the records written there.
    _chunks.push_back({std::unique_ptr<uint8_t[]>(new uint8_t[capacity]), 0, capacity});
    _capacity += capacity;
}

}  // namespace qesta
