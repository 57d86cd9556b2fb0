#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "count/counted_sample.hpp"
#include "newick/newick_writer.hpp"
#include "newick/tree_from_newick.hpp"
#include "summary/topologies.hpp"
#include "test_util.hpp"

namespace qesta::test {
namespace {

struct Topologies {
    std::string details;
    std::vector<double> unique;
    std::vector<double> coverage;
};

Topologies topologies(CountedSample& s, bool details, unsigned threads = 1) {
    const unsigned ntax = static_cast<unsigned>(s.taxa.size());
    QestaData info(s.tree_counts, s.file_names, s.rooted ? ntax : ntax - 1, s.rootAt());
    info._save_details = details;
    Topologies t;
    TextOut listing;
    CcdTerms terms(s.ccdmap(), threads);
    computeTopologyProbabilities(info, terms, std::move(s.topologies()), ntax, listing, threads);
    t.details = listing.text();
    t.unique = info._unique;
    t.coverage = info._coverage;
    return t;
}

const char* const kListingKey =
    "Key to columns:\n"
    "  tree      = (arbitrary) index of a specific tree topology\n"
    "  count     = number of trees sampled corresponding to topology\n"
    "  log(prob) = log of the probability of topology computed using conditional clade distribution\n"
    "  newick    = Newick-formatted tree description of topology\n\n"
    "                tree        count    log(prob)  newick\n";

// Ingroup 2..7 under outgroup 1: {2,3,4} and {5,6,7} resolved one way in the
// first tree and the other way in the second, so that the conditional clade
// distribution also gives the two recombined topologies.
const char* const kRecombinedB = "(1,((2,3),4),((5,6),7))";
const char* const kRecombinedA = "(1,(2,(3,4)),(5,(6,7)))";

TEST(Topologies, TwoTopologiesCoverHalfThePosterior) {
    // Counted in reverse of their key order: the listing is still in key order.
    CountedSample s({{kRecombinedB, kRecombinedA}}, false, 1, 7);
    Topologies t = topologies(s, true);
    std::string listing = std::string(kListingKey) +
                          "                   1            1     -1.38629  (1,(5,(6,7)),(2,(3,4)))\n"
                          "                   2            1     -1.38629  (1,(7,(5,6)),(4,(2,3)))\n";
    EXPECT_EQ(t.details,
              "\nTree topology posterior probabilities for tree file 1\n"
              "Distinct tree topologies from file file1.t:\n\n" +
                  listing +
                  "\nFrom tree file file1.t: unique = 2  naive entropy = 0.69315 coverage = 0.50000\n"
                  "\nTree topology posterior probabilities for the merged tree file\n"
                  "Distinct tree topologies in merged tree sample\n\n" +
                  listing + "\nFrom merged: unique = 2  naive entropy = 0.69315 coverage = 0.50000\n");
    EXPECT_EQ(t.unique, (std::vector<double>{2, 2}));
    EXPECT_DOUBLE_EQ(t.coverage[0], 0.5);
    EXPECT_DOUBLE_EQ(t.coverage[1], 0.5);
}

TEST(Topologies, WithoutDetailsOnlyTheFiguresAreFilled) {
    CountedSample s({{kRecombinedA, kRecombinedB}}, false, 1, 7);
    Topologies t = topologies(s, false);
    EXPECT_EQ(t.details, "");
    EXPECT_EQ(t.unique, (std::vector<double>{2, 2}));
    EXPECT_DOUBLE_EQ(t.coverage[1], 0.5);
}

// Summary lines of a details text, one per subset and one merged.
std::vector<std::string> summaryLines(const std::string& details) {
    std::vector<std::string> lines;
    std::istringstream in(details);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("From ", 0) == 0)
            lines.push_back(line);
    return lines;
}

TEST(Topologies, MergedSamplePoolsTheSubsets) {
    // Each subset sampled one topology; pooled, they recombine as above.
    // The third subset has no trees.
    CountedSample s({{kRecombinedA, kRecombinedA, kRecombinedA}, {kRecombinedB}, {}}, false, 1, 7);
    Topologies t = topologies(s, true);
    EXPECT_EQ(summaryLines(t.details),
              (std::vector<std::string>{
                  "From tree file file1.t: unique = 1  naive entropy = 0.00000 coverage = 1.00000",
                  "From tree file file2.t: unique = 1  naive entropy = 0.00000 coverage = 1.00000",
                  "From tree file file3.t: unique = 0  naive entropy = 0.00000 coverage = 0.00000",
                  "From merged: unique = 2  naive entropy = 0.56234 coverage = 0.62500",
              }));
    EXPECT_NE(t.details.find("                   1            3     -0.57536  (1,(5,(6,7)),(2,(3,4)))\n"
                             "                   2            1     -2.77259  (1,(7,(5,6)),(4,(2,3)))\n"
                             "\nFrom merged"),
              std::string::npos);
    EXPECT_EQ(t.unique, (std::vector<double>{1, 1, 0, 2}));
    EXPECT_DOUBLE_EQ(t.coverage[3], 0.625);
}

TEST(Topologies, MergedSampleAddsTheCountsOfSharedTopologies) {
    CountedSample s({{kRecombinedA, kRecombinedB, kRecombinedA}, {kRecombinedB, kRecombinedB}, {kRecombinedA}}, false,
                    1, 7);
    Topologies t = topologies(s, true);
    EXPECT_NE(t.details.find("Distinct tree topologies in merged tree sample\n\n" + std::string(kListingKey) +
                             "                   1            3     -1.38629  (1,(5,(6,7)),(2,(3,4)))\n"
                             "                   2            3     -1.38629  (1,(7,(5,6)),(4,(2,3)))\n"
                             "\nFrom merged: unique = 2  naive entropy = 0.69315 coverage = 0.50000\n"),
              std::string::npos)
        << t.details;
    EXPECT_EQ(t.unique, (std::vector<double>{2, 1, 1, 2}));
}

// One topology sampled throughout, and the Newick text it is listed with.
struct Listed {
    std::vector<std::string> newicks;
    bool rooted;
    unsigned outgroup;
    unsigned ntax;
    const char* listed;
};

void PrintTo(const Listed& c, std::ostream* os) { *os << c.listed; }

class TopologyListing : public ::testing::TestWithParam<Listed> {};

TEST_P(TopologyListing, ShowsTheBareTopology) {
    const Listed& c = GetParam();
    CountedSample s({c.newicks}, c.rooted, c.outgroup, c.ntax);
    Topologies t = topologies(s, true);
    std::string line = str(boost::format("%20d %12d %12.5f  %s\n") % 1 % c.newicks.size() % 0.0 % c.listed);
    EXPECT_NE(t.details.find(kListingKey + line), std::string::npos) << t.details;
    EXPECT_EQ(t.unique, (std::vector<double>{1, 1}));
    EXPECT_EQ(t.coverage, (std::vector<double>{1, 1}));
}

INSTANTIATE_TEST_SUITE_P(Topologies, TopologyListing,
                         ::testing::Values(Listed{{"(1,(2,(3,4)))", "((2,(4,3)),1)"}, true, 0, 4, "((2,(3,4)),1)"},
                                           Listed{{"((1,2),3)"}, true, 0, 3, "((1,2),3)"},
                                           Listed{{"(1,(2,3),4)"}, false, 1, 4, "(1,(2,3),4)"},
                                           Listed{{"(1,2,(3,4))"}, false, 1, 4, "(1,(3,4),2)"},
                                           // Two ingroup taxa: no clade to build from, listed as the star tree.
                                           Listed{{"(1,2,3)", "(3,2,1)"}, false, 1, 3, "(1,3,2)"},
                                           Listed{{"(1,2,3)"}, false, 2, 3, "(2,3,1)"},
                                           Listed{{"(1,(2,3),(4,5))"}, false, 3, 5, "(3,(1,(4,5)),2)"}));

// The Newick text of the tree built from the clades of the counted tree.
std::string builtFromClades(const std::string& newick, bool rooted, unsigned outgroup) {
    TreeManip<Node> tm;
    buildFromNewick(tm, newick, rooted ? 0 : static_cast<int>(outgroup));
    std::vector<Split> splits;
    for (const Node* nd : tm._tree->_preorder)
        if (nd->_left_child)
            splits.push_back(nd->_split);
    TreeManip<Node> built;
    built.buildFromSplitVector(splits, rooted ? 0 : static_cast<int>(outgroup));
    return makeNewick(*built._tree, 0, false);
}

// The Newick texts of the first topology listing of a details text, in order.
std::vector<std::string> listedNewicks(const std::string& details) {
    std::vector<std::string> newicks;
    std::istringstream in(details);
    for (std::string line; std::getline(in, line) && line.rfind("From ", 0) != 0;) {
        size_t at = line.rfind("  (");
        if (at != std::string::npos)
            newicks.push_back(line.substr(at + 2));
    }
    return newicks;
}

// A tree's topology as sorted conditional-clade keys, each the words of
// parent, smaller child and larger child (word vectors compare in key order).
std::vector<std::vector<uint64_t>> topologyKey(const std::string& newick, bool rooted, unsigned outgroup) {
    TreeManip<Node> tm;
    buildFromNewick(tm, newick, rooted ? 0 : static_cast<int>(outgroup));
    std::vector<std::vector<uint64_t>> key;
    for (const Node* nd : tm._tree->_preorder) {
        if (!nd->_left_child || nd->_split.countOnBits() < 3)
            continue;
        std::vector<uint64_t> a = nd->_left_child->_split.words();
        std::vector<uint64_t> b = nd->_left_child->_right_sib->_split.words();
        if (b < a)
            std::swap(a, b);
        std::vector<uint64_t> k = nd->_split.words();
        k.insert(k.end(), a.begin(), a.end());
        k.insert(k.end(), b.begin(), b.end());
        key.push_back(k);
    }
    std::sort(key.begin(), key.end());
    return key;
}

TEST(Topologies, ListingMatchesTreesBuiltFromTheCladesInKeyOrder) {
    std::mt19937 rng(7);
    struct Case {
        unsigned ntax;
        bool rooted;
        unsigned outgroup;
        int ntrees;
    } cases[] = {{5, true, 0, 20},
                 {6, false, 1, 20},
                 {9, false, 4, 20},
                 {12, true, 0, 20},
                 {70, false, 1, 20},
                 {70, true, 0, 20},
                 {130, false, 65, 20},
                 // Many keys beside the clades of one tree: ids and ranks are sorted by comparisons.
                 {30, false, 1, 200}};
    for (const Case& c : cases) {
        std::vector<std::string> trees;
        std::set<std::string> expected;
        for (int i = 0; i < c.ntrees; ++i) {
            std::string newick = randomTree(rng, c.ntax, c.rooted ? 2 : 3);
            trees.push_back(newick);
            expected.insert(builtFromClades(newick, c.rooted, c.outgroup));
        }
        CountedSample s({trees}, c.rooted, c.outgroup, c.ntax);
        std::vector<std::string> listed = listedNewicks(topologies(s, true).details);
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected) << c.ntax << " taxa";
        for (size_t t = 1; t < listed.size(); ++t)
            EXPECT_LT(topologyKey(listed[t - 1], c.rooted, c.outgroup), topologyKey(listed[t], c.rooted, c.outgroup))
                << c.ntax << " taxa, topologies " << t << " and " << t + 1;
    }
}

TEST(Topologies, DetailsFileOfARunListsTheTopologies) {
    TempDir dir;
    writeFile(dir.file("t.t"), std::string("#NEXUS\nbegin trees;\n translate 1 A, 2 B, 3 C, 4 D, 5 E, 6 F, 7 G;\n") +
                                   " tree a = [&U] " + kRecombinedA + ";\n tree b = [&U] " + kRecombinedB +
                                   ";\nend;\n");
    RunResult r = runQesta(dir.path(), "--treefile t.t --outfile out --details");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string details = readFile(dir.file("out-details.txt"));
    EXPECT_NE(details.find("                   1            1     -1.38629  (1,(5,(6,7)),(2,(3,4)))\n"),
              std::string::npos);
    EXPECT_EQ(summaryLines(details), (std::vector<std::string>{
                                         "From tree file t.t: unique = 2  naive entropy = 0.69315 coverage = 0.50000",
                                         "From merged: unique = 2  naive entropy = 0.69315 coverage = 0.50000",
                                     }));
}

TEST(Topologies, DetailsOfThreeTaxonRunListTheStarTree) {
    TempDir dir;
    writeFile(dir.file("t.t"),
              "#NEXUS\nbegin trees;\n translate 1 A, 2 B, 3 C;\n"
              " tree a = [&U] (1,2,3);\n tree b = [&U] (2,3,1);\nend;\n");
    RunResult r = runQesta(dir.path(), "--treefile t.t --outfile out --details");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string details = readFile(dir.file("out-details.txt"));
    EXPECT_NE(details.find("                   1            2      0.00000  (1,3,2)\n"), std::string::npos);
}

// A merged counter holds the other's tables as they are: a topology in both is listed
// once, with the trees of both, as if one counter had counted them all.
TEST(Topologies, TopologiesOfMergedTablesAreAddedUp) {
    const std::vector<std::string> first = {kRecombinedA, kRecombinedB, kRecombinedA};
    const std::vector<std::string> second = {kRecombinedA, "(1,((2,3),4),(5,(6,7)))", kRecombinedB};
    CountedSample merged({first}, false, 1, 7);
    CountedSample other({second}, false, 1, 7);
    merged.counter->merge(std::move(*other.counter));
    std::vector<std::string> all = first;
    all.insert(all.end(), second.begin(), second.end());
    CountedSample one({all}, false, 1, 7);
    EXPECT_EQ(topologies(merged, true).details, topologies(one, true).details);
}

// Enough distinct topologies that the listing is worked out in several blocks.
// Enough topologies that a subset's are sorted in several blocks and parts, and
// enough conditional clades for several blocks of terms.
TEST(Threads, TopologiesAreTheSameForEveryThreadCount) {
    std::mt19937 rng(9);
    std::vector<std::vector<std::string>> subsets(3);
    for (unsigned k = 0; k < 12000; ++k)
        subsets[k % 6 < 3 ? 0 : k % 6 < 5 ? 1 : 2].push_back(randomTree(rng, 11));
    auto figures = [&](unsigned threads, bool details) {
        CountedSample s(subsets, false, 1, 11);
        Topologies t = topologies(s, details, threads);
        return std::make_tuple(t.details, t.unique, t.coverage);
    };
    const auto one = figures(1, true);
    EXPECT_GT(std::get<1>(one).back(), 11900.0);  // almost every tree a topology of its own
    for (unsigned threads : {2u, 7u}) {
        EXPECT_TRUE(figures(threads, true) == one) << threads;
        // Without the listing the subsets are worked out side by side.
        const auto unlisted = figures(threads, false);
        EXPECT_EQ(std::get<1>(unlisted), std::get<1>(one)) << threads;
        EXPECT_EQ(std::get<2>(unlisted), std::get<2>(one)) << threads;
    }
}

// Hundreds of subsets of a few trees, sorted and scored side by side: each
// subset's figures are those of a sample of it alone, at every thread count.
TEST(Threads, ManySmallSubsetsHaveTheFiguresOfEachAlone) {
    std::mt19937 rng(13);
    std::vector<std::vector<std::string>> subsets(300);
    for (std::vector<std::string>& trees : subsets)
        for (size_t k = 0, n = 1 + rng() % 5; k < n; ++k)
            trees.push_back(randomTree(rng, 9));
    auto figures = [&](unsigned threads) {
        CountedSample s(subsets, false, 1, 9);
        return topologies(s, false, threads);
    };
    const Topologies one = figures(1);
    for (unsigned threads : {2u, 7u}) {
        const Topologies t = figures(threads);
        EXPECT_EQ(t.unique, one.unique) << threads;
        EXPECT_EQ(t.coverage, one.coverage) << threads;
    }
    for (size_t i = 0; i < subsets.size(); i += 23) {
        CountedSample alone({subsets[i]}, false, 1, 9);
        const Topologies t = topologies(alone, false);
        EXPECT_EQ(t.unique[0], one.unique[i]) << i;
        EXPECT_DOUBLE_EQ(t.coverage[0], one.coverage[i]) << i;
    }
}

}  // namespace
}  // namespace qesta::test
