#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qesta {

// Records of bytes back to back in chunks that never move, each record within one
// chunk: growing copies nothing and touches each byte once. A chunk holds at least
// as much as all those before it (up to kMaxChunk), so that chunks are few and a
// small arena stays small.
class RecordArena {
public:
    // Where a record is: its chunk above kOffsetBits, its offset in the chunk below.
    using Place = uint64_t;
    static constexpr unsigned kOffsetBits = 24;
    static constexpr size_t kMaxChunk = (size_t(1) << kOffsetBits) - 1;

    RecordArena() = default;
    // A copy holds the same records at the same places.
    RecordArena(const RecordArena& other);
    RecordArena& operator=(const RecordArena& other) { return *this = RecordArena(other); }
    RecordArena(RecordArena&&) noexcept = default;
    RecordArena& operator=(RecordArena&&) noexcept = default;

    // Room at the end for a record of up to n bytes (at most kMaxChunk): the record
    // is there once committed.
    uint8_t* room(size_t n) {
        if (_chunks.empty() || _chunks.back().capacity - _chunks.back().used < n)
            addChunk(n);
        return _chunks.back().bytes.get() + _chunks.back().used;
    }
    // Keeps the first length bytes of the last room as a record; returns its place.
    Place commit(size_t length) {
        Chunk& chunk = _chunks.back();
        assert(chunk.used + length <= chunk.capacity);
        const Place place = ((_chunks.size() - 1) << kOffsetBits) | chunk.used;
        chunk.used += length;
        _size += length;
        return place;
    }

    uint8_t* at(Place place) { return _chunks[place >> kOffsetBits].bytes.get() + (place & kOffsetMask); }
    const uint8_t* at(Place place) const { return _chunks[place >> kOffsetBits].bytes.get() + (place & kOffsetMask); }
    // The place of the record after the one of length bytes at place, or end(); for
    // records of one byte or more.
    Place after(Place place, size_t length) const {
        const size_t chunk = place >> kOffsetBits;
        const size_t offset = (place & kOffsetMask) + length;
        if (offset == _chunks[chunk].used && chunk + 1 < _chunks.size())
            return Place(chunk + 1) << kOffsetBits;
        return (Place(chunk) << kOffsetBits) | offset;
    }
    // The place of the first record, and the place after the last (the same when empty).
    Place begin() const { return 0; }
    Place end() const { return _chunks.empty() ? 0 : ((_chunks.size() - 1) << kOffsetBits) | _chunks.back().used; }

    // Bytes in records.
    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }

private:
    static constexpr Place kOffsetMask = (Place(1) << kOffsetBits) - 1;
    static constexpr size_t kFirstChunk = 256;

    struct Chunk {
        std::unique_ptr<uint8_t[]> bytes;
        size_t used;
        size_t capacity;
    };

    void addChunk(size_t n);

    std::vector<Chunk> _chunks;
    size_t _size = 0;
    size_t _capacity = 0;  // of all chunks
};

}  // namespace qesta
