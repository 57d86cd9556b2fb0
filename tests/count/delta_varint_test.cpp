/*
 * Checks a byte code for 32-bit values and for ascending sequences of them. One test pins the
 * exact bytes at both ends of each code length and reads them back. The other encodes fixed and
 * random sequences, decodes them, and compares each pair both as bytes and as values, so that
 * encoded keys can be ordered without decoding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "count/delta_varint.hpp"

namespace qesta::test {
namespace {

std::vector<uint8_t> code(const std::vector<uint32_t>& values) {
    std::vector<uint8_t> bytes;
    appendDeltas(bytes, values.data(), values.data() + values.size());
    return bytes;
}

TEST(DeltaVarint, EachValueTakesTheShortestLengthThatHoldsIt) {
    struct Case {
        uint32_t value;
        // The leading one bits of the first byte tell how many bytes follow, high bits first:
        // 16383 is 0xBF 0xFF, while 16384 needs a third byte.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x80}},
        {(1u << 14) - 1, {0xBF, 0xFF}},
        {1u << 14, {0xC0, 0x40, 0x00}},
        {(1u << 21) - 1, {0xDF, 0xFF, 0xFF}},
        {1u << 21, {0xE0, 0x20, 0x00, 0x00}},
        {(1u << 28) - 1, {0xEF, 0xFF, 0xFF, 0xFF}},
        {1u << 28, {0xF0, 0x10, 0x00, 0x00, 0x00}},
        {0xFFFFFFFFu, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        uint8_t room[kVarintRoom];
        // writeVarint returns the end of what it wrote, which bounds the copy.
        const std::vector<uint8_t> bytes(room, writeVarint(room, c.value));
        EXPECT_EQ(bytes, c.bytes) << c.value;
        const uint8_t* p = bytes.data();
        EXPECT_EQ(readVarint(p), c.value);
        EXPECT_EQ(p, bytes.data() + bytes.size()) << c.value;
    }
}

TEST(DeltaVarint, SequencesComeBackAndCompareAsTheirValues) {
    std::mt19937 rng(3);
    const uint32_t gaps[] = {1, 100, 127, 128, 129, 16383, 16384, 2097151, 2097152, 268435455, 268435456};
    std::vector<std::vector<uint32_t>> sequences = {{}, {0}, {0, 1}, {0xFFFFFFFFu}, {5, 0xFFFFFFFFu}};
    for (int s = 0; s < 300; ++s) {
        std::vector<uint32_t> values;
        // 64 bits wide, so a sum past 0xFFFFFFFF ends the loop instead of wrapping to a smaller
        // value.
        uint64_t v = rng() % 3 ? rng() % 200 : gaps[rng() % 11];
        for (size_t n = rng() % 6; n > 0 && v <= 0xFFFFFFFFu; --n) {
            values.push_back(static_cast<uint32_t>(v));
            v += gaps[rng() % (rng() % 2 ? 4 : 11)];
        }
        sequences.push_back(values);
        if (!values.empty()) {  // a prefix of it
            values.pop_back();
            sequences.push_back(values);
        }
    }
    for (const auto& a : sequences) {
        std::vector<uint8_t> ca = code(a);
        std::vector<uint32_t> back;
        readDeltas(ca.data(), ca.data() + ca.size(), back);
        ASSERT_EQ(back, a);
        for (const auto& b : sequences) {
            std::vector<uint8_t> cb = code(b);
            // A proper prefix must sort first in both forms.
            ASSERT_EQ(ca < cb, a < b) << ::testing::PrintToString(a) << " and " << ::testing::PrintToString(b);
        }
    }
}

}  // namespace
}  // namespace qesta::test
