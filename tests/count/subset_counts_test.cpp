#include "count/subset_counts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace qesta::test {
namespace {

using Counts = std::vector<std::pair<unsigned, uint32_t>>;

Counts countsOf(const SubsetCounts& counts, uint32_t key) {
    Counts all;
    counts.forEach(key, [&](unsigned subset, uint32_t count) { all.emplace_back(subset, count); });
    return all;
}

// Adds in any order (as counters merged out of order give them) read back by subset
// once packed; their parts add up to them.
TEST(SubsetCounts, CountsReadBackBySubsetWhateverTheOrderOfAdding) {
    struct Add {
        unsigned subset;
        uint32_t n;
    };
    struct Case {
        std::vector<Add> adds;
        Counts expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{{0, 1}, {0, 1}, {0, 1}}, {{0, 3}}},
        {{{0, 1}, {2, 1}, {2, 1}, {5, 4}}, {{0, 1}, {2, 2}, {5, 4}}},
        {{{3, 1}, {1, 2}}, {{1, 2}, {3, 1}}},
        {{{3, 1}, {5, 1}, {3, 2}, {3, 1}}, {{3, 4}, {5, 1}}},
        {{{4, 1}, {6, 1}, {8, 1}, {5, 2}, {7, 3}, {0, 1}, {5, 1}, {8, 2}, {6, 1}},
         {{0, 1}, {4, 1}, {5, 3}, {6, 2}, {7, 3}, {8, 3}}},
    };
    for (const Case& c : cases) {
        SubsetCounts counts;
        counts.addKey();
        counts.addKey();
        for (const Add& a : c.adds) {
            counts.add(1, a.subset, a.n);
            counts.add(0, 9, 1);  // another key's counts in between
        }
        std::map<std::pair<uint32_t, unsigned>, uint32_t> parts;
        counts.forEachPart([&](uint32_t key, unsigned subset, uint32_t n) { parts[{key, subset}] += n; });
        counts.pack({1, 0});
        const Counts others = c.adds.empty() ? Counts{} : Counts{{9, uint32_t(c.adds.size())}};
        EXPECT_EQ(countsOf(counts, 1), c.expected);
        EXPECT_EQ(countsOf(counts, 0), others);
        for (uint32_t key : {0u, 1u})
            for (const auto& [subset, n] : countsOf(counts, key))
                EXPECT_EQ((parts[{key, subset}]), n) << key << " " << subset;
    }
}

// A count added after packing is read once packed again.
TEST(SubsetCounts, CountsAddedAfterPackingAreReadWhenPackedAgain) {
    SubsetCounts counts;
    for (uint32_t key = 0; key < 3; ++key)
        counts.addKey();
    counts.add(0, 0, 2);
    counts.add(2, 1, 1);
    counts.add(0, 3, 1);
    counts.add(2, 0, 5);
    counts.pack({2, 0, 1});
    EXPECT_EQ(countsOf(counts, 0), (Counts{{0, 2}, {3, 1}}));
    EXPECT_EQ(countsOf(counts, 1), Counts{});
    EXPECT_EQ(countsOf(counts, 2), (Counts{{0, 5}, {1, 1}}));
    counts.add(1, 4, 1);
    counts.add(0, 3, 1);
    counts.pack({0, 1, 2});
    EXPECT_EQ(countsOf(counts, 0), (Counts{{0, 2}, {3, 2}}));
    EXPECT_EQ(countsOf(counts, 1), (Counts{{4, 1}}));
    EXPECT_EQ(countsOf(counts, 2), (Counts{{0, 5}, {1, 1}}));
}

// Counts of few keys in many subsets, some in lists of merged counts (merged in subset
// order and out of it), packed on any number of threads: each key reads back the sum
// of what was added to it, subset by subset.
TEST(Threads, ManyCountsAKeyPackTheSameForEveryThreadCount) {
    std::mt19937 rng(3);
    const uint32_t nkeys = 7;
    std::map<uint32_t, std::map<unsigned, uint32_t>> expected;  // by key here: by subset, its count
    std::vector<uint32_t> ids(nkeys);                           // a merged key k is key ids[k] here
    for (uint32_t key = 0; key < nkeys; ++key)
        ids[key] = (key * 3) % nkeys;
    // 30 subsets, a few counts added out of subset order; to be merged at first, or kept.
    auto filled = [&](SubsetCounts& counts, std::optional<unsigned> first) {
        for (uint32_t key = 0; key < nkeys; ++key)
            counts.addKey();
        for (unsigned subset = 0; subset < 30; ++subset)
            for (int n = 0; n < 20; ++n) {
                const uint32_t key = static_cast<uint32_t>(rng() % nkeys);
                const unsigned s = rng() % 8 == 0 ? static_cast<unsigned>(rng() % 30) : subset;
                counts.add(key, s);
                ++expected[first ? ids[key] : key][first.value_or(0) + s];
            }
    };
    SubsetCounts sum;
    filled(sum, std::nullopt);
    for (unsigned first : {30u, 60u, 45u, 90u}) {  // 45: among the subsets merged before
        SubsetCounts part;
        filled(part, first);
        sum.addAll(std::move(part), ids.data(), first);
    }
    const std::vector<uint32_t> order = {6, 5, 4, 3, 2, 1, 0};
    for (unsigned threads : {1u, 2u, 7u}) {
        sum.add(0, 200);  // packed again
        ++expected[0][200];
        sum.pack(order, threads);
        for (uint32_t key = 0; key < nkeys; ++key)
            EXPECT_EQ(countsOf(sum, key), Counts(expected[key].begin(), expected[key].end()))
                << threads << " threads, key " << key;
    }
}

// Keys enough for the packing to share them out in blocks, in an order far from
// their own, some without counts: each reads back its counts on any number of threads.
TEST(Threads, ManyKeysPackTheSameForEveryThreadCount) {
    const uint32_t nkeys = 50000;
    auto expected = [](uint32_t key) {
        Counts counts;
        if (key % 7 == 0)
            return counts;
        if (key % 2 == 0)
            counts.emplace_back(0, 1);
        counts.emplace_back(1, key % 5 + 1);
        if (key % 3 == 0)
            counts.emplace_back(2, 2);
        return counts;
    };
    SubsetCounts counts;
    for (uint32_t key = 0; key < nkeys; ++key)
        counts.addKey();
    for (unsigned subset : {0u, 1u, 2u})
        for (uint32_t key = 0; key < nkeys; ++key)
            for (const auto& [s, n] : expected(key))
                if (s == subset)
                    counts.add(key, s, n);
    std::vector<uint32_t> order(nkeys);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (unsigned threads : {1u, 2u, 7u}) {
        counts.pack(order, threads);
        for (uint32_t key = 0; key < nkeys; ++key)
            ASSERT_EQ(countsOf(counts, key), expected(key)) << threads << " threads, key " << key;
    }
}

}  // namespace
}  // namespace qesta::test
