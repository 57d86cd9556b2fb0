/*
 * Checks BurnIn, which takes a burn-in written as a count or as a percentage and tells how many of
 * n trees to skip. Parsing gives an empty optional for text it refuses.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "nexus/burn_in.hpp"

using qesta::BurnIn;

namespace {

TEST(BurnIn, CountsAndPercentagesAsWritten) {
    struct Case {
        std::string text;
        std::uint64_t n;
        std::uint64_t skipped;
        // Leading zeros are dropped but decimals stay as written: "025%" shows as "25%", while
        // "12.50%" keeps its last zero.
        std::string shown;
    };
    const Case cases[] = {
        {"0", 10, 0, "0"},
        {"250", 10, 250, "250"},  // a count is what it says, however many trees there are
        {"4294967295", 1, 4294967295u, "4294967295"},
        {"25%", 5001, 1250, "25%"},  // as sumt with relburnin=yes burninfrac=0.25
        {"25%", 20001, 5000, "25%"},
        {"0%", 5001, 0, "0%"},
        {"10%", 30, 3, "10%"},  // exact: no rounding below 3
        {"12.5%", 8, 1, "12.5%"},
        {"12.50%", 7, 0, "12.50%"},
        {"025%", 4, 1, "25%"},
        {"0.000001%", 100000000, 1, "0.000001%"},
        {"99.999999%", 100000000, 99999999, "99.999999%"},
        {"99.999999%", 99999999, 99999998, "99.999999%"},
        {"50%", 0, 0, "50%"},
        {"50%", 1, 0, "50%"},
        {"50%", 18446744073709551615u, 9223372036854775807u, "50%"},  // no overflow
        {"33.333333%", 3000000000000u, 999999990000u, "33.333333%"},
    };
    for (const Case& c : cases) {
        std::optional<BurnIn> b = BurnIn::parse(c.text);
        ASSERT_TRUE(b) << c.text;
        // A percentage is rounded down: 25% of 5001 is 1250.25, so 1250 are skipped.
        EXPECT_EQ(b->of(c.n), c.skipped) << c.text << " of " << c.n;
        EXPECT_EQ(b->text(), c.shown);
        EXPECT_EQ(b->isFraction(), c.text.back() == '%') << c.text;
    }
}

TEST(BurnIn, RefusesWhatIsNeitherACountNorAPercentageBelow100) {
    // 4294967296 is one above the largest count taken, and "1.1234567%" has seven decimals where
    // six are still accepted.
    for (const char* text : {"", "-1", "+1", "4294967296", "2x", "1e3", "100%", "100.0%", "0100%", "250%", "-5%", "%",
                             "12.%", ".5%", "1.1234567%", "25 %", "25%%", "0.25", "25%x"})
        EXPECT_FALSE(BurnIn::parse(text)) << text;
}

}  // namespace
