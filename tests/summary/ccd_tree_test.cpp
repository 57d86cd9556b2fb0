#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <tuple>

#include "count/counted_sample.hpp"
#include "summary/ccd_tree.hpp"

namespace qesta::test {
namespace {

// A rooted binary topology as its internal nodes: (clade, one child, the other),
// taxon t as bit t - 1.
struct Triple {
    uint64_t clade;
    uint64_t a;
    uint64_t b;
    bool operator<(const Triple& o) const { return std::tie(clade, a, b) < std::tie(o.clade, o.a, o.b); }
    bool operator==(const Triple& o) const { return std::tie(clade, a, b) == std::tie(o.clade, o.a, o.b); }
};
using Topology = std::vector<Triple>;

// Every rooted binary topology over the taxa of a set: the lowest taxon's side of the
// root's split runs over every proper subset that holds it.
std::vector<Topology> allTopologies(uint64_t taxa) {
    if (__builtin_popcountll(taxa) == 1)
        return {{}};
    std::vector<Topology> all;
    const uint64_t lowest = taxa & -taxa;
    const uint64_t rest = taxa & ~lowest;
    for (uint64_t sub = rest;; sub = (sub - 1) & rest) {  // every subset of rest but rest itself
        if (sub != rest) {
            const uint64_t a = sub | lowest;
            const uint64_t b = taxa & ~a;
            for (const Topology& left : allTopologies(a)) {
                for (const Topology& right : allTopologies(b)) {
                    Topology t = left;
                    t.insert(t.end(), right.begin(), right.end());
                    t.push_back({taxa, a, b});
                    all.push_back(t);
                }
            }
        }
        if (sub == 0)
            break;
    }
    return all;
}

std::string newickOf(const Topology& t, uint64_t clade) {
    if (__builtin_popcountll(clade) == 1)
        return std::to_string(__builtin_ctzll(clade) + 1);
    for (const Triple& node : t)
        if (node.clade == clade)
            return "(" + newickOf(t, node.a) + "," + newickOf(t, node.b) + ")";
    ADD_FAILURE() << "no node for clade " << clade;
    return "";
}

// The topology as a tree description: rooted as it is, or with taxon 1 beside the ingroup.
std::string description(const Topology& t, bool rooted) {
    const uint64_t top = t.back().clade;
    const std::string ingroup = newickOf(t, top);
    return rooted ? ingroup : "(1," + ingroup.substr(1);
}

// Count of a key in a subset (all subsets added when subset is nsubsets).
double countOf(const CCDMap& ccdmap, const std::vector<uint64_t>& key, unsigned subset) {
    std::optional<CCDMap::Id> id = ccdmap.lookUp(key.data(), static_cast<unsigned>(key.size()));
    double n = 0.0;
    if (id)
        ccdmap.forEachCount(*id, [&](unsigned s, uint32_t count) {
            if (s == subset || subset == ccdmap.nsubsets())
                n += count;
        });
    return n;
}

// ln P of a topology under a sample's conditional clade distribution, from the raw
// counts: -inf when a split of it was never sampled.
double lnProbability(const CCDMap& ccdmap, const Topology& t, unsigned subset) {
    double lp = 0.0;
    for (const Triple& node : t) {
        if (__builtin_popcountll(node.clade) < 3)
            continue;
        const double splits = countOf(ccdmap, {node.clade, std::min(node.a, node.b), std::max(node.a, node.b)}, subset);
        lp += std::log(splits) - std::log(countOf(ccdmap, {node.clade}, subset));
    }
    return lp;
}

// The nodes of three taxa or more, as the maximum's ranks name them.
std::set<Triple> largeNodes(const Topology& t) {
    std::set<Triple> nodes;
    for (const Triple& node : t)
        if (__builtin_popcountll(node.clade) >= 3)
            nodes.insert({node.clade, std::min(node.a, node.b), std::max(node.a, node.b)});
    return nodes;
}

std::set<Triple> largeNodes(const CcdMaximum& m, const CcdTerms& terms) {
    std::set<Triple> nodes;
    for (uint32_t rank : m.ranks) {
        const CCDMap::Id id = terms.clades.ids[rank];
        const std::vector<uint64_t> key = keyOf(terms.ccdmap, id);
        nodes.insert({key[0], key[1], key[2]});
    }
    return nodes;
}

struct Exhaustive {
    unsigned ingroup;
    bool rooted;
    unsigned seed;
};

void PrintTo(const Exhaustive& c, std::ostream* os) {
    *os << c.ingroup << (c.rooted ? " rooted" : " unrooted") << " seed " << c.seed;
}

class CcdMaximumExhaustive : public ::testing::TestWithParam<Exhaustive> {};

// Subsets drawn from a window of related topologies, so that their clades recombine
// into topologies never sampled; every topology of the ingroup is scored.
TEST_P(CcdMaximumExhaustive, IsTheMostProbableOfAllTopologies) {
    const Exhaustive& c = GetParam();
    const unsigned ntax = c.rooted ? c.ingroup : c.ingroup + 1;
    const uint64_t ingroup = c.rooted ? (uint64_t(1) << ntax) - 1 : ((uint64_t(1) << ntax) - 1) & ~uint64_t(1);
    const std::vector<Topology> all = allTopologies(ingroup);
    std::mt19937 rng(c.seed);
    std::vector<std::vector<std::string>> subsets(3);
    for (auto& subset : subsets) {
        const size_t window = std::min<size_t>(all.size(), 12);
        const size_t start = std::uniform_int_distribution<size_t>(0, all.size() - window)(rng);
        const size_t trees = std::uniform_int_distribution<size_t>(1, 25)(rng);
        std::geometric_distribution<size_t> pick(0.3);
        for (size_t i = 0; i < trees; ++i)
            subset.push_back(description(all[start + std::min(pick(rng), window - 1)], c.rooted));
    }
    CountedSample s(subsets, c.rooted, 1, ntax);
    CcdTerms terms(s.ccdmap());
    CcdMaximiser maximiser(terms);
    for (unsigned subset = 0; subset <= subsets.size(); ++subset) {
        const CcdMaximum m = subset < subsets.size() ? maximiser.ofSubset(subset) : maximiser.merged();
        double best = -INFINITY;
        std::vector<const Topology*> argmax;
        for (const Topology& t : all) {
            const double lp = lnProbability(s.ccdmap(), t, subset);
            if (lp > best + 1e-9)
                argmax.clear();
            if (lp > best - 1e-9)
                argmax.push_back(&t);
            best = std::max(best, lp);
        }
        ASSERT_NEAR(m.log_probability, best, 1e-9) << "subset " << subset;
        const std::set<Triple> chosen = largeNodes(m, terms);
        bool found = false;
        for (const Topology* t : argmax)
            found = found || largeNodes(*t) == chosen;
        EXPECT_TRUE(found) << "subset " << subset << ": not a topology of highest probability";
        if (argmax.size() == 1) {
            EXPECT_EQ(chosen, largeNodes(*argmax.front())) << "subset " << subset;
        }
    }
}

std::vector<Exhaustive> exhaustiveCases() {
    std::vector<Exhaustive> cases;
    for (unsigned ingroup = 3; ingroup <= 7; ++ingroup)
        for (bool rooted : {false, true})
            for (unsigned seed = 1; seed <= (ingroup == 7 ? 2u : 6u); ++seed)
                cases.push_back({ingroup, rooted, seed});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(CcdTree, CcdMaximumExhaustive, ::testing::ValuesIn(exhaustiveCases()));

// Ingroup 2..7 under outgroup 1: {2,3,4} and {5,6,7} split one way in one tree and
// the other way in the other, so that four topologies tie.
const char* const kFirstSplits = "(1,(2,(3,4)),(5,(6,7)))";
const char* const kSecondSplits = "(1,((2,3),4),((5,6),7))";

std::string annotatedNewick(CountedSample& s, const CcdMaximum& m, CcdMaximiser& maximiser) {
    CladeInfoList clades;  // no figures: every clade annotated with zeros
    return maximiser.newick(m, static_cast<unsigned>(s.taxa.size()), s.rootAt(), CladeIndex(clades));
}

const char* const kZeros = "[&P=0.00000,I=0.00000,D=0.00000,IC=0.00000]";

TEST(CcdTree, TiesGoToTheFirstSplitInKeyOrder) {
    // {2}|{3,4} comes before {2,3}|{4} as its smaller child {2} is below {2,3}; the same for {5}|{6,7}.
    const std::string expected = str(boost::format("(1:1.00000,(5:1.00000,(6:1.00000,7:1.00000)%1%:1.00000)%1%:1.00000,"
                                                   "(2:1.00000,(3:1.00000,4:1.00000)%1%:1.00000)%1%:1.00000):1.00000") %
                                     kZeros);
    for (const auto& order : {std::vector<std::string>{kFirstSplits, kSecondSplits},
                              std::vector<std::string>{kSecondSplits, kFirstSplits}}) {
        CountedSample s({order}, false, 1, 7);
        CcdTerms terms(s.ccdmap());
        CcdMaximiser maximiser(terms);
        const CcdMaximum m = maximiser.ofSubset(0);
        EXPECT_NEAR(m.log_probability, 2 * std::log(0.5), 1e-12);
        EXPECT_EQ(annotatedNewick(s, m, maximiser), expected);
    }
}

TEST(CcdTree, MergedMaximumCanBeUnsampledAndEachSubsetHasItsOwn) {
    // Pooled, {2,3}|{4} is the most frequent split of {2,3,4} (3 of 7) and {5,6}|{7}
    // that of {5,6,7} (4 of 7), but no tree has both.
    const char* const p = "(1,((2,3),4),(5,(6,7)))";
    const char* const q = "(1,(2,(3,4)),((5,6),7))";
    const char* const r = "(1,(3,(2,4)),((5,6),7))";
    CountedSample s({{p, p, p}, {q, r, r, q}}, false, 1, 7);
    CcdTerms terms(s.ccdmap());
    CcdMaximiser maximiser(terms);
    const Triple root{126, 14, 112};  // {2..7} = {2,3,4} + {5,6,7}
    const CcdMaximum merged = maximiser.merged();
    EXPECT_NEAR(merged.log_probability, std::log(3.0 / 7.0) + std::log(4.0 / 7.0), 1e-12);
    EXPECT_EQ(largeNodes(merged, terms), (std::set<Triple>{{14, 6, 8}, {112, 48, 64}, root}));
    const CcdMaximum first = maximiser.ofSubset(0);
    EXPECT_EQ(first.log_probability, 0.0);
    EXPECT_EQ(largeNodes(first, terms), (std::set<Triple>{{14, 6, 8}, {112, 16, 96}, root}));
    // {2}|{3,4} and {3}|{2,4} tie; {2} is below {3}.
    const CcdMaximum second = maximiser.ofSubset(1);
    EXPECT_NEAR(second.log_probability, std::log(0.5), 1e-12);
    EXPECT_EQ(largeNodes(second, terms), (std::set<Triple>{{14, 2, 12}, {112, 48, 64}, root}));
}

TEST(CcdTree, TwoIngroupTaxaGiveTheOnlyTree) {
    CountedSample s({{"(1,2,3)", "(1,3,2)"}}, false, 1, 3);
    CcdTerms terms(s.ccdmap());
    CcdMaximiser maximiser(terms);
    const CcdMaximum m = maximiser.ofSubset(0);
    EXPECT_TRUE(m.ranks.empty());
    EXPECT_EQ(m.log_probability, 0.0);
    EXPECT_EQ(annotatedNewick(s, m, maximiser), "(1:1.00000,3:1.00000,2:1.00000):1.00000");
}

}  // namespace
}  // namespace qesta::test
