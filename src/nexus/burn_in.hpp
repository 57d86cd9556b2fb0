#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qesta {

// The tree statements left out at the start of each tree file: a number of them, or
// a fraction of the file's statements (floor(fraction x n) of its n).
class BurnIn {
public:
    BurnIn() = default;
    BurnIn(unsigned count) : _count(count) {}  // implicit: a count is a burn-in

    // "N" (decimal digits, within 32 bits) or "P%" (0 <= P < 100, up to six decimals).
    static std::optional<BurnIn> parse(const std::string& text);

    bool isFraction() const { return _denominator != 0; }
    unsigned count() const { return _count; }  // of a count
    // The statements skipped of a file of n; needs n only for a fraction.
    std::uint64_t of(std::uint64_t n) const;
    // As given, without leading zeros: "250", "25%", "12.50%".
    std::string text() const;

private:
    static std::optional<BurnIn> percentage(const std::string& text);

    unsigned _count = 0;
    std::uint64_t _numerator = 0;
    std::uint64_t _denominator = 0;  // 0: a count
    unsigned _decimals = 0;
};

}  // namespace qesta
