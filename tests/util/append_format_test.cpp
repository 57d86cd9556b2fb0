/*
 * Checks that appendFixed writes the same characters as printf's "%*.*f", using snprintf as the
 * reference. One test takes chosen edge values in several formats, the other many generated
 * doubles in a single format.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "util/append_format.hpp"

namespace qesta {
namespace {

std::string printed(double value, int width, int precision) {
    // Large enough for the longest case: the greatest double has 309 digits before the point, plus
    // a sign, the point and 17 decimals.
    char text[512];
    std::snprintf(text, sizeof text, "%*.*f", width, precision, value);
    return text;
}

std::string appended(double value, int width, int precision) {
    // Text already in the string shows that the number is added after it; substr then drops the
    // bar.
    std::string text = "|";
    appendFixed(text, value, width, precision);
    return text.substr(1);
}

TEST(AppendFixed, WritesWhatPrintfWrites) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {0.0,
                             -0.0,
                             nan,
                             -nan,
                             inf,
                             -inf,
                             -0.000001,  // -0.00000
                             0.000005,   // just above the halfway point
                             0.015625,   // exactly halfway: to even, 0.01562
                             0.046875,   // exactly halfway: to even, 0.04688
                             -0.015625,
                             99.999995,
                             1.0 / 3.0,
                             123456789.123456,
                             1e22,
                             1e300,
                             -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min()};
    // These cover padding, no minimum width, no decimals and more decimals than a table needs.
    const struct { int width, precision; } formats[] = {{12, 5}, {0, 5}, {3, 0}, {30, 17}};
    for (const auto& f : formats)
        for (double value : values)
            EXPECT_EQ(appended(value, f.width, f.precision), printed(value, f.width, f.precision))
                << "%" << f.width << "." << f.precision << "f of " << value;
}

// Doubles of every magnitude the tables show, as bit patterns and as halfway cases.
TEST(AppendFixed, WritesWhatPrintfWritesForManyDoubles) {
    std::mt19937_64 rng(5);
    for (int k = 0; k < 200000; ++k) {
        // Dividing by a power of two is exact, so true ties such as 1/64 = 0.015625 can occur.
        const double fraction = std::ldexp(static_cast<double>(rng() % 100000000), -static_cast<int>(rng() % 40));
        // Decimal ties such as 1.234565 are mostly not exact in binary and fall just above or
        // below halfway.
        const double halfway = static_cast<double>(rng() % 2000000) / 1e5 + 5e-6;
        const uint64_t bits = rng();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        // Huge values, infinities and NaN fail the comparison and become 0.0. ASSERT stops at the
        // first mismatch among 800,000 checks.
        for (double value : {fraction, -fraction, halfway, std::fabs(any) < 1e40 ? any : 0.0})
            ASSERT_EQ(appended(value, 12, 5), printed(value, 12, 5)) << value;
    }
}

}  // namespace
}  // namespace qesta
