/*
 * Checks the numbering of topology clades and their log conditional probabilities against slow,
 * direct recomputation from the same counted sample. Each test draws random trees from a fixed
 * seed, first asserts that they fill several blocks of work, and then compares the results for 1,
 * 2 and 7 threads. The thread count must not change any value or its order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "count/counted_sample.hpp"
#include "summary/ccd_terms.hpp"
#include "test_util.hpp"

namespace qesta::test {
namespace {

// The topology clades as a plain walk of the key order finds them.
struct Expected {
    // Rank is the position in this list; clade_number runs parallel to it, while rank_of is
    // indexed by id and leads back to the rank.
    std::vector<CCDMap::Id> ids;
    std::vector<uint32_t> rank_of;
    std::vector<uint32_t> clade_number;
    uint32_t nclades = 0;
};

Expected walkKeyOrder(const CCDMap& ccdmap) {
    Expected e;
    e.rank_of.assign(ccdmap.size(), TopologyClades::kNoRank);
    // Serves as "no clade yet", so that the first clade found is counted as new.
    CCDMap::Id last = UINT32_MAX;
    for (CCDMap::Id id : ccdmap.sortedIds()) {
        // A conditional clade's key has three splits: the clade and its two children.
        if (ccdmap.nsplits(id) != 3)
            continue;
        const CCDMap::Id clade = ccdmap.cladeOf(id);
        if (!TopologyClades::holdsThreeTaxa(ccdmap.words(clade), ccdmap.nwords()))
            continue;
        // Conditional clades of one clade stand next to each other in key order, so comparing with
        // the last one is enough to count distinct clades.
        if (clade != last)
            ++e.nclades;
        last = clade;
        e.rank_of[id] = static_cast<uint32_t>(e.ids.size());
        e.ids.push_back(id);
        // nclades already includes the current clade, so one less gives numbers from 0.
        e.clade_number.push_back(e.nclades - 1);
    }
    return e;
}

// Keys in several blocks of the walk, some of which begin among the conditional
// clades of a clade whose key is in the block before.
TEST(TopologyClades, AreThoseOfAPlainWalkOfTheKeyOrder) {
    std::mt19937 rng(5);
    std::vector<std::vector<std::string>> subsets(2);
    for (unsigned k = 0; k < 4000; ++k)
        subsets[k % 2].push_back(randomTree(rng, 30));
    CountedSample s(subsets, false, 1, 30);
    const CCDMap& ccdmap = s.ccdmap();
    // Must equal the block size of the code under test, or the check below would look at the wrong
    // block starts.
    constexpr size_t kBlock = 16384;  // the walk's
    const std::vector<CCDMap::Id>& sorted = ccdmap.sortedIds();
    size_t inner_starts = 0;
    for (size_t k = kBlock; k < sorted.size(); k += kBlock)
        inner_starts += ccdmap.nsplits(sorted[k]) == 3;
    // Guards the test itself: without block starts inside a clade's run of keys, the comparison
    // would pass without trying that case.
    ASSERT_GT(inner_starts, 1u);
    const Expected expected = walkKeyOrder(ccdmap);
    for (unsigned threads : {1u, 2u, 7u}) {
        const TopologyClades clades(ccdmap, threads);
        EXPECT_EQ(clades.ids, expected.ids) << threads;
        EXPECT_EQ(clades.rank_of, expected.rank_of) << threads;
        EXPECT_EQ(clades.clade_number, expected.clade_number) << threads;
        EXPECT_EQ(clades.nclades, expected.nclades) << threads;
    }
}

// Each subset's terms, in rank order, and the merged ones are those of its counts, for
// ranks in several blocks of three subsets, on every number of threads.
TEST(LogConditionalProbabilities, AreThoseOfTheCounts) {
    std::mt19937 rng(6);
    std::vector<std::vector<std::string>> subsets(3);
    for (unsigned k = 0; k < 6000; ++k)
        subsets[k % 3].push_back(randomTree(rng, 30));
    CountedSample s(subsets, false, 1, 30);
    const CCDMap& ccdmap = s.ccdmap();
    const TopologyClades clades(ccdmap);
    ASSERT_GT(clades.ids.size(), 2 * 16384u);  // the terms' blocks
    auto countsOf = [&](CCDMap::Id id) {
        // Subsets that forEachCount does not report keep a count of 0.
        std::vector<double> counts(3, 0.0);
        ccdmap.forEachCount(id, [&](unsigned subset, uint32_t count) { counts[subset] = count; });
        return counts;
    };
    std::vector<std::vector<LogConditionalProbabilities::Term>> expected(3);
    std::vector<double> expected_merged;
    // Going up by rank puts each subset's expected terms in rank order as well.
    for (uint32_t rank = 0; rank < clades.ids.size(); ++rank) {
        const std::vector<double> ccd = countsOf(clades.ids[rank]);
        const std::vector<double> clade = countsOf(ccdmap.cladeOf(clades.ids[rank]));
        for (unsigned subset = 0; subset < 3; ++subset)
            if (ccd[subset] > 0)
                expected[subset].push_back({rank, std::log(ccd[subset]) - std::log(clade[subset])});
        // Counts are added before the logarithm. With 1, 2 and 0 out of 2, 4 and 3, the merged
        // term is log 3 - log 9, while the third subset gets no term of its own.
        expected_merged.push_back(std::log(ccd[0] + ccd[1] + ccd[2]) - std::log(clade[0] + clade[1] + clade[2]));
    }
    for (unsigned threads : {1u, 2u, 7u}) {
        SCOPED_TRACE(threads);
        const LogConditionalProbabilities terms(ccdmap, clades, threads);
        // The comparison is exact, so the expected values must be formed as a difference of
        // logarithms; the log of the quotient could round differently.
        EXPECT_EQ(terms.merged(), expected_merged);
        for (unsigned subset = 0; subset < 3; ++subset) {
            const LogConditionalProbabilities::Terms found = terms.termsOf(subset);
            // The sizes must agree before the loop, which indexes both lists by the same i.
            ASSERT_EQ(found.size(), expected[subset].size());
            for (size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found.first[i].rank, expected[subset][i].rank);
                EXPECT_EQ(found.first[i].value, expected[subset][i].value);
            }
        }
    }
}

}  // namespace
}  // namespace qesta::test
