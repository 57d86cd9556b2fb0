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

}  // namespace qesta
