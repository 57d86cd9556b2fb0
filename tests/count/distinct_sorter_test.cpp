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

// Each ranking kernel this processor runs, behind a sorter, against std::sort:
// sizes around every cut-off of the ways to sort, values dense (the bitmap) and
// sparse up to the largest (the digits).
TEST(DistinctSorter, EveryRankKernelSortsAsStdSort) {
    std::vector<RankSort> kernels{detail::kScalarRankSort};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        kernels.push_back(detail::kAvx2RankSort);
    if (__builtin_cpu_supports("avx512f"))
        kernels.push_back(detail::kAvx512RankSort);
#endif
    std::mt19937 rng(7);
    for (const RankSort& kernel : kernels) {
        DistinctSorter sorter(kernel);
        for (size_t n :
             {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 49, 64, 65, 100, 127, 128, 129, 191, 192, 193, 256, 300}) {
            for (uint32_t range : {uint32_t(n), uint32_t(40 * n + 1), 1u << 21, 0xFFFFFFFFu}) {
                std::vector<uint32_t> values(n);
                for (uint32_t i = 0; i < n; ++i)
                    values[i] = range == n ? i : static_cast<uint32_t>(rng() % range);
                if (n > 1 && range == 0xFFFFFFFFu)
                    values[1] = range;
                std::sort(values.begin(), values.end());
                values.erase(std::unique(values.begin(), values.end()), values.end());
                std::shuffle(values.begin(), values.end(), rng);
                std::vector<uint32_t> expected = values;
                std::sort(expected.begin(), expected.end());
                std::vector<uint32_t> told = values;
                sorter.sort(values);
                EXPECT_EQ(values, expected) << "kernel of " << kernel.most << ", " << n << " values below " << range;
                sorter.sort(told, expected.empty() ? 0 : expected.back());
                EXPECT_EQ(told, expected) << "kernel of " << kernel.most << ", " << n << " values, told the largest";
            }
        }
    }
}

}  // namespace
}  // namespace qesta::test
