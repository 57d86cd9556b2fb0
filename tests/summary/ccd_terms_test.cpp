#include <gtest/gtest.h>

#include <random>

#include "count/counted_sample.hpp"
#include "summary/ccd_terms.hpp"
#include "test_util.hpp"

namespace qesta::test {
namespace {

// The topology clades as a plain walk of the key order finds them.
struct Expected {
    std::vector<CCDMap::Id> ids;
    std::vector<uint32_t> rank_of;
    std::vector<uint32_t> clade_number;
    uint32_t nclades = 0;
};

Expected walkKeyOrder(const CCDMap& ccdmap) {
    Expected e;
    e.rank_of.assign(ccdmap.size(), TopologyClades::kNoRank);
    CCDMap::Id last = UINT32_MAX;
    for (CCDMap::Id id : ccdmap.sortedIds()) {
        if (ccdmap.nsplits(id) != 3)
            continue;
        const CCDMap::Id clade = ccdmap.cladeOf(id);
        if (!TopologyClades::holdsThreeTaxa(ccdmap.words(clade), ccdmap.nwords()))
            continue;
        if (clade != last)
            ++e.nclades;
        last = clade;
        e.rank_of[id] = static_cast<uint32_t>(e.ids.size());
        e.ids.push_back(id);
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
    constexpr size_t kBlock = 16384;  // the walk's
    const std::vector<CCDMap::Id>& sorted = ccdmap.sortedIds();
    size_t inner_starts = 0;
    for (size_t k = kBlock; k < sorted.size(); k += kBlock)
        inner_starts += ccdmap.nsplits(sorted[k]) == 3;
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

}  // namespace
}  // namespace qesta::test
