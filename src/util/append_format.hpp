#pragma once

#include <cassert>
#include <charconv>
#include <limits>
#include <string>

namespace qesta {

// Appends printf-style formatted text to out (the fast path for long listings).
void appendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Appends the decimal digits of value, as "%d" writes them.
inline void appendInteger(std::string& out, long long value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Appends value as "%*.*f" writes it (width, precision): the same digits, nan, -nan, inf
// and -0.00000, right-aligned to width.
inline void appendFixed(std::string& out, double value, int width, int precision) {
    constexpr int kMaxPrecision = 20;
    assert(precision >= 0 && precision <= kMaxPrecision);
    // The sign, the integer digits of the largest double, the point and the decimals.
    char text[1 + std::numeric_limits<double>::max_exponent10 + 1 + 1 + kMaxPrecision];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    assert(written.ec == std::errc());
    const int length = static_cast<int>(written.ptr - text);
    if (length < width)
        out.append(static_cast<size_t>(width - length), ' ');
    out.append(text, written.ptr);
}

}  // namespace qesta
