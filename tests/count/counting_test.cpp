#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "count/counted_sample.hpp"
#include "newick/tree_from_newick.hpp"
#include "test_util.hpp"

namespace qesta::test {
namespace {

TEST(Counting, OneTreeGivesItsCladesConditionalCladesAndTopology) {
    CountedSample s({{"(1,(2,3),(4,5))"}}, false, 1, 5);
    std::vector<KeyCounts> expected = {
        {keyWords({{2, 3}}), {1}},       {keyWords({{2, 3}, {2}, {3}}), {1}},
        {keyWords({{4, 5}}), {1}},       {keyWords({{4, 5}, {4}, {5}}), {1}},
        {keyWords({{2, 3, 4, 5}}), {1}}, {keyWords({{2, 3, 4, 5}, {2, 3}, {4, 5}}), {1}},
    };
    EXPECT_EQ(dump(s.ccdmap()), expected);
    ASSERT_EQ(s.topologies().size(), 1u);
    ASSERT_EQ(s.topologies()[0].size(), 1u);
    const auto [key, count] = contents(s.topologies()[0])[0];
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(topologyKeys(s.ccdmap(), key),
              (std::set<std::vector<uint64_t>>{keyWords({{2, 3, 4, 5}, {2, 3}, {4, 5}})}));
}

// Descriptions of one tree that differ in child order or in where the outgroup sits.
struct SameTree {
    const char* a;
    const char* b;
    bool rooted;
};

void PrintTo(const SameTree& c, std::ostream* os) { *os << c.a << " and " << c.b; }

class CountingSameTree : public ::testing::TestWithParam<SameTree> {};

TEST_P(CountingSameTree, GivesTheSameKeysAndTopology) {
    const SameTree& c = GetParam();
    CountedSample one({{c.a}}, c.rooted, 1, 5);
    CountedSample both({{c.a, c.b}}, c.rooted, 1, 5);
    std::vector<KeyCounts> doubled = dump(one.ccdmap());
    for (KeyCounts& k : doubled)
        k.counts[0] *= 2;
    EXPECT_EQ(dump(both.ccdmap()), doubled);
    ASSERT_EQ(both.topologies()[0].size(), 1u);
    EXPECT_EQ(contents(both.topologies()[0])[0].second, 2u);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, CountingSameTree,
                         ::testing::Values(SameTree{"(1,(2,3),(4,5))", "((5,4),1,(3,2))", false},
                                           SameTree{"((1,2),3,(4,5))", "(1,2,(3,(4,5)))", false},
                                           SameTree{"((1,2),(3,(4,5)))", "(((5,4),3),(2,1))", true}));

TEST(Counting, RerootedDescriptionHasTheOutgroupOutsideEveryClade) {
    CountedSample s({{"((1,2),3,(4,5))"}}, false, 1, 5);
    std::vector<KeyCounts> expected = {
        {keyWords({{4, 5}}), {1}},       {keyWords({{4, 5}, {4}, {5}}), {1}},
        {keyWords({{3, 4, 5}}), {1}},    {keyWords({{3, 4, 5}, {3}, {4, 5}}), {1}},
        {keyWords({{2, 3, 4, 5}}), {1}}, {keyWords({{2, 3, 4, 5}, {2}, {3, 4, 5}}), {1}},
    };
    EXPECT_EQ(dump(s.ccdmap()), expected);
}

TEST(Counting, SubsetsShareOneMapWithACountPerSubset) {
    CountedSample s({{"(1,(2,3),(4,5))", "(1,(2,3),(4,5))"}, {"(1,(2,3),(4,5))", "(1,(2,4),(3,5))"}}, false, 1, 5);
    std::vector<KeyCounts> expected = {
        {keyWords({{2, 3}}), {2, 1}},
        {keyWords({{2, 3}, {2}, {3}}), {2, 1}},
        {keyWords({{2, 4}}), {0, 1}},
        {keyWords({{2, 4}, {2}, {4}}), {0, 1}},
        {keyWords({{3, 5}}), {0, 1}},
        {keyWords({{3, 5}, {3}, {5}}), {0, 1}},
        {keyWords({{4, 5}}), {2, 1}},
        {keyWords({{4, 5}, {4}, {5}}), {2, 1}},
        {keyWords({{2, 3, 4, 5}}), {2, 2}},
        {keyWords({{2, 3, 4, 5}, {2, 3}, {4, 5}}), {2, 1}},
        {keyWords({{2, 3, 4, 5}, {2, 4}, {3, 5}}), {0, 1}},
    };
    EXPECT_EQ(dump(s.ccdmap()), expected);
    ASSERT_EQ(s.topologies().size(), 2u);
    EXPECT_EQ(s.topologies()[0].size(), 1u);
    EXPECT_EQ(contents(s.topologies()[0])[0].second, 2u);
    EXPECT_EQ(s.topologies()[1].size(), 2u);
}

TEST(Counting, SmallIngroupsHaveFewTopologies) {
    // Two ingroup taxa: every tree has the empty topology key.
    CountedSample three({{"(1,2,3)", "(2,3,1)", "(3,1,2)"}}, false, 1, 3);
    ASSERT_EQ(three.topologies()[0].size(), 1u);
    EXPECT_TRUE(contents(three.topologies()[0])[0].first.empty());
    EXPECT_EQ(contents(three.topologies()[0])[0].second, 3u);
    // Three ingroup taxa: one conditional clade per key, three possible topologies.
    CountedSample four({{"(1,2,(3,4))", "(1,3,(2,4))", "(1,4,(2,3))", "(1,(2,3),4)"}}, false, 1, 4);
    ASSERT_EQ(four.topologies()[0].size(), 3u);
    for (const auto& [key, count] : contents(four.topologies()[0]))
        EXPECT_EQ(key.size(), 1u);
}

TEST(Counting, WideTreesUseSeveralWordsPerSplit) {
    // A rooted caterpillar of 70 taxa: its larger clades span two words.
    std::string newick = "(1,2)";
    for (unsigned t = 3; t <= 70; ++t)
        newick = "(" + newick + "," + std::to_string(t) + ")";
    CountedSample s({{newick}}, true, 1, 70);
    ASSERT_EQ(s.ccdmap().nwords(), 2u);
    EXPECT_EQ(s.ccdmap().size(), 2u * 69);
    // The root clade comes last but for its conditional clade, whose smaller
    // child is taxon 70 alone (word 0 zero) and larger child taxa 1 to 69.
    const uint64_t all = ~uint64_t(0);
    std::vector<KeyCounts> keys = dump(s.ccdmap());
    EXPECT_EQ(keys[keys.size() - 2], (KeyCounts{{all, 63}, {1}}));
    EXPECT_EQ(keys.back(), (KeyCounts{{all, 63, 0, uint64_t(1) << 5, all, 31}, {1}}));
    EXPECT_EQ(contents(s.topologies()[0])[0].first.size(), 68u);
}

// The tree with taxa 1 and 2 swapped: the clades that hold neither stay, some
// with another sibling.
std::string withFirstTwoSwapped(const std::string& tree) {
    std::string swapped;
    for (size_t i = 0; i < tree.size();) {
        const size_t end = tree.find_first_of("(),", i);
        const std::string part = tree.substr(i, end - i);
        swapped += part == "1" ? "2" : part == "2" ? "1" : part;
        if (end == std::string::npos)
            break;
        swapped += tree[end];
        i = end + 1;
    }
    return swapped;
}

// Trees drawn with repeats from a few, the rest sharing clades with them by chance,
// so that most nodes are met before, some with a sibling other than the last
// time: read plain, they count as the general way counts the same trees with a
// root edge length, which no plain description has. Over one to sixteen words,
// rooted and unrooted, the outgroup anywhere.
TEST(Counting, PlainTreesCountAsTheGeneralWayCountsThem) {
    struct Sample {
        unsigned ntax;
        bool rooted;
    };
    const Sample samples[] = {{6, false},   {9, true},   {64, false},  {100, true},
                              {130, false}, {131, true}, {300, false}, {1000, true}};
    std::mt19937 rng(3);
    for (const Sample& c : samples) {
        const unsigned nroot = c.rooted ? 2 : 3;
        const unsigned outgroup = 1 + static_cast<unsigned>(rng() % c.ntax);
        const std::string first = randomTree(rng, c.ntax, nroot);
        const std::vector<std::string> few = {first, withFirstTwoSwapped(first), randomTree(rng, c.ntax, nroot)};
        std::vector<std::vector<std::string>> plain(2);
        std::vector<std::vector<std::string>> general(2);
        for (int k = 0; k < 40; ++k) {
            const std::string tree = k % 4 == 3 ? randomTree(rng, c.ntax, nroot) : few[rng() % few.size()];
            plain[k % 2].push_back(tree);
            general[k % 2].push_back(tree + ":0");
        }
        CountedSample read(plain, c.rooted, outgroup, c.ntax);
        CountedSample built(general, c.rooted, outgroup, c.ntax);
        EXPECT_EQ(dump(read.ccdmap()), dump(built.ccdmap())) << c.ntax << " taxa, outgroup " << outgroup;
        for (size_t subset = 0; subset < 2; ++subset)
            EXPECT_EQ(topologyCounts(read.ccdmap(), read.topologies()[subset]),
                      topologyCounts(built.ccdmap(), built.topologies()[subset]))
                << c.ntax << " taxa, outgroup " << outgroup;
    }
}

// Counters that share out the trees of a sample, merged, hold the counts of one counter.
TEST(Counting, MergedCountersHoldTheCountsOfOne) {
    const std::vector<std::string> trees = {"(1,((2,3),4),((5,6),7))", "(1,(2,(3,4)),(5,(6,7)))",
                                            "(1,((2,3),4),(5,(6,7)))", "(1,((2,3),4),((5,6),7))",
                                            "(1,(2,((3,4),(5,6))),7)", "(1,(2,(3,4)),(5,(6,7)))"};
    auto part = [&](size_t from, size_t to) {
        return std::vector<std::string>(trees.begin() + from, trees.begin() + to);
    };
    CountedSample one({part(0, 6), part(2, 6)}, false, 1, 7);
    CountedSample first({part(0, 4), part(2, 3)}, false, 1, 7);
    CountedSample second({part(4, 6), part(3, 6)}, false, 1, 7);
    first.counter->merge(std::move(*second.counter));
    EXPECT_EQ(dump(first.ccdmap()), dump(one.ccdmap()));
    for (size_t subset = 0; subset < 2; ++subset)
        EXPECT_EQ(topologyCounts(first.ccdmap(), first.topologies()[subset]),
                  topologyCounts(one.ccdmap(), one.topologies()[subset]));
}

// Trees counted into subset of counter, as a tree file's.
void countInto(TreeCounter& counter, const std::vector<std::string>& trees, unsigned subset, unsigned ntax) {
    TaxonTable taxa;
    const std::string text = nexusTreeFile(ntax, trees);
    TreeFileStream stream = TreeFileStream::ofText(text);
    TreeFileReader file(stream, "file.t", taxa);
    counter.countFile(file, 0, subset);
}

// Counters of runs of subsets merged one after another, as the files of a run are: each
// after the subsets counted so far, or meeting the last of them, some merged from
// others before, and more trees counted after. They hold the counts of one counter.
TEST(Counting, CountersMergedInSubsetOrderHoldTheCountsOfOne) {
    std::mt19937 rng(12);
    const unsigned ntax = 9;
    std::vector<std::string> shared;
    for (int k = 0; k < 8; ++k)
        shared.push_back(randomTree(rng, ntax));
    const unsigned nsubsets = 8;
    std::vector<std::vector<std::string>> trees(2 * nsubsets);  // two parts of each subset
    for (std::vector<std::string>& part : trees)
        for (int n = 0; n < 12; ++n)
            part.push_back(n % 3 == 0 ? randomTree(rng, ntax) : shared[rng() % shared.size()]);
    std::vector<std::vector<std::string>> all(nsubsets);
    for (unsigned subset = 0; subset < nsubsets; ++subset)
        for (unsigned half = 0; half < 2; ++half)
            all[subset].insert(all[subset].end(), trees[2 * subset + half].begin(), trees[2 * subset + half].end());
    CountedSample one(all, false, 1, ntax);

    // A counter of room subsets from the subset of part from on, of the parts from..to (to excluded).
    auto counterOf = [&](unsigned from, unsigned to, unsigned room) {
        TreeCounter counter(ntax, room, 1);
        for (unsigned k = from; k < to; ++k)
            countInto(counter, trees[k], k / 2 - from / 2, ntax);
        return counter;
    };
    TreeCounter sum = counterOf(0, 3, 4);
    sum.merge(counterOf(3, 5, 2), 1);  // meets subset 1
    sum.merge(counterOf(5, 6, 1), 2);  // meets subset 2
    sum.merge(counterOf(6, 8, 1), 3);  // after
    TreeCounter later = counterOf(8, 10, 2);
    later.merge(counterOf(10, 12, 1), 1);  // merged before, then after the subsets so far
    TreeCounter whole(ntax, nsubsets, 1);
    whole.merge(std::move(sum));
    whole.merge(std::move(later), 4);
    whole.merge(counterOf(12, 14, 1), 6);
    countInto(whole, trees[14], 7, ntax);
    whole.merge(counterOf(15, 16, 1), 7);  // meets the trees just counted
    EXPECT_EQ(dump(whole.ccdmap()), dump(one.ccdmap()));
    std::vector<SubsetTopologies> tables = whole.takeTopologies();
    for (size_t subset = 0; subset < nsubsets; ++subset)
        EXPECT_EQ(topologyCounts(whole.ccdmap(), tables[subset]),
                  topologyCounts(one.ccdmap(), one.topologies()[subset]));
}

// Counters of a few large samples and some small or empty ones, sharing many trees
// and each holding trees of its own in three subsets (counts in several subsets of a
// key, and subsets met out of order), added up in one go on any number of threads,
// hold the counts of one counter; so does a counter that takes the sum in afterwards.
TEST(Threads, CountersAddedUpHoldTheCountsOfOne) {
    std::mt19937 rng(11);
    const unsigned ntax = 70;  // splits of two words
    std::vector<std::string> shared;
    for (int k = 0; k < 60; ++k)
        shared.push_back(randomTree(rng, ntax));
    const std::vector<size_t> sizes = {400, 3, 0, 250, 1, 400, 30, 300, 2};
    std::vector<std::vector<std::vector<std::string>>> parts(sizes.size(), std::vector<std::vector<std::string>>(3));
    std::vector<std::vector<std::string>> all(3);
    for (size_t k = 0; k < sizes.size(); ++k)
        for (size_t n = 0; n < sizes[k]; ++n) {
            const std::string tree = n % 3 == 0 ? randomTree(rng, ntax) : shared[rng() % shared.size()];
            const unsigned subset = static_cast<unsigned>(rng() % 3);
            parts[k][subset].push_back(tree);
            all[subset].push_back(tree);
        }
    const std::vector<std::vector<std::string>> later = {{shared[0], randomTree(rng, ntax)}, {}, {shared[1]}};
    for (size_t subset = 0; subset < 3; ++subset)
        all[subset].insert(all[subset].end(), later[subset].begin(), later[subset].end());
    CountedSample one(all, false, 1, ntax);
    for (unsigned threads : {1u, 2u, 7u}) {
        SCOPED_TRACE(threads);
        std::vector<TreeCounter> counters;
        for (const auto& subsets : parts)
            counters.push_back(std::move(*CountedSample(subsets, false, 1, ntax).counter));
        CountedSample sum(later, false, 1, ntax);
        sum.counter->merge(TreeCounter::addUp(std::move(counters), threads));
        EXPECT_EQ(dump(sum.ccdmap()), dump(one.ccdmap()));
        for (size_t subset = 0; subset < 3; ++subset)
            EXPECT_EQ(topologyCounts(sum.ccdmap(), sum.topologies()[subset]),
                      topologyCounts(one.ccdmap(), one.topologies()[subset]));
    }
}

TEST(Counting, NewCounterHasOneEmptyTablePerSubset) {
    TreeCounter counter(5, 3, 1);
    EXPECT_TRUE(counter.ccdmap().empty());
    const std::vector<SubsetTopologies> tables = counter.takeTopologies();
    ASSERT_EQ(tables.size(), 3u);
    for (const SubsetTopologies& t : tables)
        EXPECT_TRUE(t.empty());
}

TEST(Counting, TreeErrorsStopWithTheirMessage) {
    std::string parser_message;
    try {
        TreeManip<Node> tm;
        buildFromNewick(tm, "((1,2)),3,4,5)", 1);
    } catch (const XQesta& x) {
        parser_message = x.what();
    }
    ASSERT_FALSE(parser_message.empty());
    struct Case {
        const char* newick;
        std::string message;
    } cases[] = {
        {"(1,(2,3,4),5)", "ERROR: Expecting all input trees to be binary, but found a polytomy"},
        {"((1,2)),3,4,5)", "ERROR: " + parser_message},
    };
    for (const Case& c : cases) {
        try {
            CountedSample s({{"(1,(2,3),(4,5))", c.newick}}, false, 1, 5);
            ADD_FAILURE() << c.newick << " was counted";
        } catch (const XQesta& x) {
            EXPECT_EQ(x.what(), c.message);
        }
    }
}

TEST(Counting, PolytomyEndsTheRunWithStatusOne) {
    TempDir dir;
    writeFile(dir.file("poly.t"),
              "#NEXUS\nbegin trees;\n translate 1 A, 2 B, 3 C, 4 D, 5 E;\n"
              " tree t1 = [&U] (1,(2,3),(4,5));\n tree t2 = [&U] (1,(2,3,4),5);\nend;\n");
    RunResult r = runQesta(dir.path(), "--treefile poly.t --outfile out");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: Expecting all input trees to be binary, but found a polytomy\n");
}

}  // namespace
}  // namespace qesta::test
