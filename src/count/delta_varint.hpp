#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qesta {

// Ascending sequences of uint32 values stored compactly: each value less its
// predecessor (the first one as it is) as an order-preserving varint of 1 to 5
// bytes. The class of a varint is told by its first byte (0xxxxxxx: 7 bits,
// 10xxxxxx: 14, 110xxxxx: 21, 1110xxxx: 28, 11110000: 32) and each value takes
// the shortest class that holds it, big-endian. Encoded sequences therefore
// compare with memcmp (a prefix coming first) as the values compare
// lexicographically.

constexpr size_t kMaxVarintBytes = 5;

// writeVarint stores eight bytes at once: the room it needs at p.
constexpr size_t kVarintRoom = 8;

// Writes the varint of v at p; returns the end of it. No branch on the length,
// which the deltas of a sequence change at random: it is the count of v's
// significant bits over 7 rounded up (by a multiply), and the bytes, tagged,
// are stored in one go.
inline uint8_t* writeVarint(uint8_t* p, uint32_t v) {
    const unsigned length = ((38 - static_cast<unsigned>(__builtin_clz(v | 1))) * 37) >> 8;
    static constexpr uint64_t kTags[] = {0, 0, 0x8000, 0xC00000, 0xE0000000, 0xF000000000};  // by length
    uint64_t word = (kTags[length] | v) << (64 - 8 * length);  // the bytes from the top down
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    std::memcpy(p, &word, sizeof word);
    return p + length;
}

// Reads the varint at p and moves p past it.
inline uint32_t readVarint(const uint8_t*& p) {
    const uint32_t b = *p++;
    if (b < 0x80)
        return b;
    if (b < 0xC0)
        return ((b & 0x3F) << 8) | *p++;
    uint32_t v;
    int more;
    if (b < 0xE0) {
        v = b & 0x1F;
        more = 2;
    } else if (b < 0xF0) {
        v = b & 0x0F;
        more = 3;
    } else {
        v = 0;
        more = 4;
    }
    while (more-- > 0)
        v = (v << 8) | *p++;
    return v;
}

namespace detail {

// The code of the ascending values [first, last) at p; returns its end. One-byte
// deltas take a branch of their own when kOneByteBranch.
template <bool kOneByteBranch>
inline uint8_t* writeDeltas(uint8_t* p, const uint32_t* first, const uint32_t* last) {
    uint32_t previous = 0;
    for (const uint32_t* v = first; v != last; ++v) {
        assert(v == first || *v > previous);
        const uint32_t delta = *v - previous;
        if (kOneByteBranch && delta < (1u << 7))
            *p++ = static_cast<uint8_t>(delta);
        else
            p = writeVarint(p, delta);
        previous = *v;
    }
    return p;
}

}  // namespace detail

// The room that writeDeltas needs for n values.
constexpr size_t deltasRoom(size_t n) { return kMaxVarintBytes * n + kVarintRoom - kMaxVarintBytes; }

// Writes the code of the ascending values [first, last) at p, which has
// deltasRoom(last - first) bytes; returns its end. Values close together (deltas
// below 16 on average) have mostly one-byte deltas: a branch to those is guessed
// right.
inline uint8_t* writeDeltas(uint8_t* p, const uint32_t* first, const uint32_t* last) {
    const size_t n = size_t(last - first);
    const bool close = n > 0 && last[-1] - *first < 16 * n;
    return close ? detail::writeDeltas<true>(p, first, last) : detail::writeDeltas<false>(p, first, last);
}

// Appends the code of the ascending values [first, last).
inline void appendDeltas(std::vector<uint8_t>& out, const uint32_t* first, const uint32_t* last) {
    const size_t begin = out.size();
    out.resize(begin + deltasRoom(size_t(last - first)));
    out.resize(size_t(writeDeltas(out.data() + begin, first, last) - out.data()));
}

// Appends to values the values coded in [first, last).
inline void readDeltas(const uint8_t* first, const uint8_t* last, std::vector<uint32_t>& values) {
    uint32_t v = 0;
    while (first != last)
        values.push_back(v += readVarint(first));
}

// Compares two codes (<0, 0, >0) as their sequences compare lexicographically.
inline int compareCodes(const uint8_t* a, size_t a_length, const uint8_t* b, size_t b_length) {
    const size_t common = std::min(a_length, b_length);
    const int c = common == 0 ? 0 : std::memcmp(a, b, common);
    if (c != 0 || a_length == b_length)
        return c;
    return a_length < b_length ? -1 : 1;
}

}  // namespace qesta
