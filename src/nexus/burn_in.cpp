/*
 * Reads a burn-in setting as a plain count or a percentage, and turns it back into a number of
 * statements or text. A percentage is held as an integer fraction plus its number of decimals, so
 * no floating-point rounding enters. A zero denominator marks a count, which of() returns even
 * when it exceeds n.
 */
#include "nexus/burn_in.hpp"

#include <algorithm>

#include <boost/lexical_cast.hpp>

namespace qesta {

namespace {

bool allDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

constexpr unsigned kMaxDecimals = 6;

}  // namespace

std::optional<BurnIn> BurnIn::parse(const std::string& text) {
    if (!allDigits(text))
        return percentage(text);
    try {
        return BurnIn(boost::lexical_cast<uint32_t>(text));
    } catch (const boost::bad_lexical_cast&) {  // too large
        return std::nullopt;
    }
}

// Digits, a point and digits or not, then '%'; below 100.
std::optional<BurnIn> BurnIn::percentage(const std::string& text) {
    if (text.empty() || text.back() != '%')
        return std::nullopt;
    const std::string number = text.substr(0, text.size() - 1);
    const std::size_t point = number.find('.');
    const std::string whole = number.substr(0, point);
    const std::string decimals = point == std::string::npos ? "" : number.substr(point + 1);
    // A point needs digits on both sides: "5.%" and ".5%" are refused.
    if (!allDigits(whole) || (point != std::string::npos && !allDigits(decimals)) || decimals.size() > kMaxDecimals)
        return std::nullopt;
    // Keeps one digit when all are zeros: "000" becomes "0".
    const std::size_t first_digit = std::min(whole.find_first_not_of('0'), whole.size() - 1);
    if (whole.size() - first_digit > 2)  // 100% and more
        return std::nullopt;
    BurnIn burn_in;
    // "12.50%" gives 1250 over 10000, with 2 decimals.
    burn_in._numerator = boost::lexical_cast<uint64_t>(whole.substr(first_digit) + decimals);
    burn_in._denominator = 100;
    for (std::size_t i = 0; i < decimals.size(); ++i)
        burn_in._denominator *= 10;
    burn_in._decimals = static_cast<unsigned>(decimals.size());
    return burn_in;
}

// floor(n x numerator / denominator) without overflow: the denominator is at most 10^8.
std::uint64_t BurnIn::of(std::uint64_t n) const {
    if (!isFraction())
        return _count;
    // The remainder's product stays below 10^16. For 12.50% of 25000: 2 * 1250 + 5000 * 1250 /
    // 10000 = 3125.
    return n / _denominator * _numerator + n % _denominator * _numerator / _denominator;
}

std::string BurnIn::text() const {
    if (!isFraction())
        return std::to_string(_count);
    std::string digits = std::to_string(_numerator);
    // Restores zeros lost in the number: 0.05% holds 5, padded to "005", then "0.05".
    if (digits.size() <= _decimals)
        digits.insert(0, _decimals + 1 - digits.size(), '0');
    if (_decimals > 0)
        digits.insert(digits.size() - _decimals, ".");
    return digits + "%";
}

}  // namespace qesta
