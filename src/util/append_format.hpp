#pragma once

#include <charconv>
#include <string>

namespace qesta {

// Appends printf-style formatted text to out (the fast path for long listings).
void appendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Appends the decimal digits of value, as "%d" writes them.
inline void appendInteger(std::string& out, long long value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace qesta
