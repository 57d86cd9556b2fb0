#include "count/subset_counts.hpp"

#include <gtest/gtest.h>

#include <map>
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

}  // namespace
}  // namespace qesta::test
