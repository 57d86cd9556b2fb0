#include "count/file_sharing.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "count/counted_sample.hpp"
#include "nexus/tree_file_stream.hpp"
#include "test_util.hpp"

namespace qesta::test {
namespace {

// The counts of a file's trees as counted on threads threads, or nothing.
struct Shared {
    std::vector<KeyCounts> keys;
    std::map<std::set<std::vector<uint64_t>>, unsigned> topologies;
    unsigned trees = 0;
    bool operator==(const Shared& o) const { return keys == o.keys && topologies == o.topologies && trees == o.trees; }
};

std::optional<Shared> countShared(const std::string& text, unsigned threads, unsigned skip = 0) {
    TaxonTable taxa;
    TreeFileStream stream = TreeFileStream::ofText(text);
    TreeFileReader file(stream, "f.t", taxa);
    std::optional<SharedCount> count = countFileShared(file, skip, 1, 2, 1, threads);
    if (!count)
        return std::nullopt;
    TreeCounter counter = TreeCounter::addUp(std::move(count->counters), threads);
    Shared shared{dump(counter.ccdmap()), {}, count->trees};
    std::vector<SubsetTopologies> tables = counter.takeTopologies();
    EXPECT_TRUE(tables[0].empty());
    shared.topologies = topologyCounts(counter.ccdmap(), tables[1]);
    return shared;
}

// Enough statements for several chunks, of few topologies, so that threads count the
// same topologies and their tables are added up.
TEST(Threads, AFileSharedAmongThreadsGivesTheCountsOfOne) {
    std::mt19937 rng(10);
    std::vector<std::string> topologies;
    for (int k = 0; k < 40; ++k)
        topologies.push_back(randomTree(rng, 9));
    std::vector<std::string> trees;
    for (int k = 0; k < 9000; ++k)
        trees.push_back(k % 3 ? topologies[rng() % topologies.size()] : randomTree(rng, 9));
    const std::string text = nexusTreeFile(9, trees);
    const std::optional<Shared> one = countShared(text, 1, 7);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->trees, 8993u);
    for (unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        const std::optional<Shared> many = countShared(text, threads, 7);
        ASSERT_TRUE(many);
        EXPECT_TRUE(*many == *one);
    }
}

// A tree that cannot be counted, wherever it lies, gives nothing on any number of threads.
TEST(Threads, AFaultInASharedFileGivesNothing) {
    std::vector<std::string> trees(6000, "(1,2,(3,(4,5)))");
    for (size_t at : {size_t(0), size_t(4321), size_t(5999)}) {
        SCOPED_TRACE(at);
        std::vector<std::string> faulty = trees;
        faulty[at] = "(1,2,(3,5))";
        for (unsigned threads : {1u, 2u, 5u})
            EXPECT_FALSE(countShared(nexusTreeFile(5, faulty), threads)) << threads;
    }
}

}  // namespace
}  // namespace qesta::test
