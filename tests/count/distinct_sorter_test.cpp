#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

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

// The ways to sort a few values that this processor runs.
std::vector<std::pair<const char*, FewSort>> fewSorts() {
    std::vector<std::pair<const char*, FewSort>> kernels{{"scalar ranking", detail::kScalarRankSort}};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        kernels.emplace_back("AVX2 network", detail::kAvx2NetworkSort);
    if (__builtin_cpu_supports("avx512f"))
        kernels.emplace_back("AVX-512 network", detail::kAvx512NetworkSort);
#endif
    return kernels;
}

// Distinct values in orders that a network or a ranking could get wrong: runs
// up and down, the extremes of the range, values either side of the high bit,
// and orders like those of a topology's clade ranks (sorted, then half of them
// swapped at random).
struct ValuePattern {
    const char* name;
    std::vector<uint32_t> (*make)(size_t n, std::mt19937& rng);
};
const ValuePattern kValuePatterns[] = {
    {"ascending",
     [](size_t n, std::mt19937&) {
         std::vector<uint32_t> v(n);
         for (size_t i = 0; i < n; ++i)
             v[i] = static_cast<uint32_t>(3 * i + 1);
         return v;
     }},
    {"descending",
     [](size_t n, std::mt19937&) {
         std::vector<uint32_t> v(n);
         for (size_t i = 0; i < n; ++i)
             v[i] = static_cast<uint32_t>(n - i);
         return v;
     }},
    {"dense shuffled",
     [](size_t n, std::mt19937& rng) {
         std::vector<uint32_t> v(n);
         for (size_t i = 0; i < n; ++i)
             v[i] = static_cast<uint32_t>(i);
         std::shuffle(v.begin(), v.end(), rng);
         return v;
     }},
    {"with 0 and UINT32_MAX",
     [](size_t n, std::mt19937& rng) {
         std::vector<uint32_t> v{0xFFFFFFFFu, 0};
         while (v.size() < n + 2) {
             v.push_back(static_cast<uint32_t>(rng()));
             std::sort(v.begin(), v.end());
             v.erase(std::unique(v.begin(), v.end()), v.end());
         }
         std::shuffle(v.begin(), v.end(), rng);
         v.resize(n);
         return v;
     }},
    {"either side of the high bit",
     [](size_t n, std::mt19937& rng) {
         std::vector<uint32_t> v(n);
         for (size_t i = 0; i < n; ++i)
             v[i] = static_cast<uint32_t>(0x80000000u + (i % 2 ? i : ~i));
         std::shuffle(v.begin(), v.end(), rng);
         return v;
     }},
    {"partly ordered ranks",
     [](size_t n, std::mt19937& rng) {
         std::vector<uint32_t> v;
         while (v.size() < n) {
             v.push_back(static_cast<uint32_t>(rng() % 220000));
             std::sort(v.begin(), v.end());
             v.erase(std::unique(v.begin(), v.end()), v.end());
         }
         for (size_t i = 0; i < n / 2; ++i)
             std::swap(v[rng() % n], v[rng() % n]);
         return v;
     }},
};

// Each way to sort a few values against std::sort, at every length it takes and
// in every pattern: alone, touching nothing past the values, and behind a
// sorter, which hands one more value to its other ways.
TEST(DistinctSorter, EveryFewSortSortsAsStdSort) {
    std::mt19937 rng(7);
    for (const auto& [kernel, few] : fewSorts()) {
        DistinctSorter sorter(few);
        for (const ValuePattern& pattern : kValuePatterns) {
            for (size_t n = 0; n <= few.most + 1; ++n) {
                const std::vector<uint32_t> values = pattern.make(n, rng);
                std::vector<uint32_t> expected = values;
                std::sort(expected.begin(), expected.end());
                const std::string where = std::string(kernel) + ", " + pattern.name + ", " + std::to_string(n);
                if (n <= few.most) {
                    constexpr uint32_t kUntouched = 12345;
                    std::vector<uint32_t> sorted = values;
                    sorted.resize(n + 16, kUntouched);
                    few.sort(sorted.data(), n);
                    EXPECT_EQ(std::vector<uint32_t>(sorted.begin(), sorted.begin() + n), expected) << where;
                    EXPECT_EQ(std::count(sorted.begin() + n, sorted.end(), kUntouched), 16) << where;
                }
                std::vector<uint32_t> told = values;
                std::vector<uint32_t> found = values;
                sorter.sort(told, expected.empty() ? 0 : expected.back());
                sorter.sort(found);
                EXPECT_EQ(told, expected) << where << ", told the largest";
                EXPECT_EQ(found, expected) << where;
            }
        }
    }
}

}  // namespace
}  // namespace qesta::test
