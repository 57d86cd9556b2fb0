#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "count/distinct_sorter.hpp"

namespace qesta::test {
namespace {

// Few values are ranked, more dense ones go through the bitmap, sparse ones by
// their digits, of a width that follows the number of values; one sorter sorts
// them all in turn, so that a bitmap left dirty would show.
TEST(DistinctSorter, SortsDenseAndSparseValuesInTurn) {
    std::mt19937 rng(5);
    std::vector<std::vector<uint32_t>> cases = {{}, {0}, {63, 64, 0}, {0xFFFFFFFFu, 7, 1u << 20}};
    for (uint32_t range : {10u, 64u, 1000u, 5000u, 1000000u, 4000000000u}) {
        for (int t = 0; t < 20; ++t) {
            std::vector<uint32_t> all(range < 5000 ? range : 5000);
            for (uint32_t i = 0; i < all.size(); ++i)
                all[i] = range < 5000 ? i : static_cast<uint32_t>(rng() % range);
            std::sort(all.begin(), all.end());
            all.erase(std::unique(all.begin(), all.end()), all.end());
            std::shuffle(all.begin(), all.end(), rng);
            all.resize(std::min<size_t>(all.size(), 1 + rng() % (t % 4 == 0 ? 5000 : 120)));
            cases.push_back(all);
        }
    }
    DistinctSorter sorter;
    for (const std::vector<uint32_t>& original : cases) {
        std::vector<uint32_t> expected = original;
        std::sort(expected.begin(), expected.end());
        std::vector<uint32_t> values = original;
        sorter.sort(values);
        EXPECT_EQ(values, expected);
        // Told the largest, or a bound above it, which may take another way.
        if (expected.empty() || expected.back() == 0xFFFFFFFFu)
            continue;
        for (uint32_t max : {expected.back(), expected.back() + 1 + expected.back() / 2}) {
            values = original;
            sorter.sort(values, max);
            EXPECT_EQ(values, expected) << "max " << max;
        }
    }
}

}  // namespace
}  // namespace qesta::test
