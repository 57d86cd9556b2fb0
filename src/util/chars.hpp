#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qesta {

// "\s" in the C locale.
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// "\d".
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Position of the first '(' or ',' in text[from, n), or n; eight bytes at a time.
inline std::size_t findOpenOrComma(const char* text, std::size_t from, std::size_t n) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    for (; from + 8 <= n; from += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + from, 8);
        std::uint64_t open = word ^ (kOnes * '(');
        std::uint64_t comma = word ^ (kOnes * ',');
        // High bit of each zero byte; the lowest one flagged is always a true zero.
        std::uint64_t zeros = (((open - kOnes) & ~open) | ((comma - kOnes) & ~comma)) & kHighs;
        if (zeros)
            return from + static_cast<std::size_t>(__builtin_ctzll(zeros) >> 3);
    }
#endif
    for (; from < n; ++from)
        if (text[from] == '(' || text[from] == ',')
            return from;
    return n;
}

// The decimal digits that open the four characters at text: how many, with
// their value when from one to three. 4: all four are digits, or this
// machine reads words otherwise. value is left as it was unless set.
inline unsigned leadingDigits4(const char* text, unsigned& value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr std::uint32_t kOnes = 0x01010101U;
    std::uint32_t word;
    std::memcpy(&word, text, 4);
    // High bits of bytes that are not digits: below '0' or above '9'. No
    // carry or borrow reaches the first such byte.
    const std::uint32_t less = word - kOnes * '0';
    const std::uint32_t other = ((word + kOnes * (0x80 - '9' - 1)) | less) & (kOnes * 0x80);
    if (other == 0)
        return 4;
    const unsigned digits = static_cast<unsigned>(__builtin_ctz(other)) / 8;
    if (digits == 0)
        return 0;
    // The digits' values, the last in the highest byte, the rest shifted out,
    // then summed in pairs and fours.
    std::uint32_t v = less << (32 - 8 * digits);
    v = (v * 10 + (v >> 8)) & 0x00FF00FFU;
    value = (v * 100 + (v >> 16)) & 0xFFFFU;
    return digits;
#else
    (void)text;
    (void)value;
    return 4;
#endif
}

}  // namespace qesta
