#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "summary/clade_helpers.hpp"
#include "summary/clade_record.hpp"
#include "tree/split_helpers.hpp"

namespace qesta {
namespace {

TEST(LnRootedTopologies, CountsRootedBinaryTopologies) {
    // (2k-3)!! for small k; for k = 60 the sum of ln of the odd numbers up to 117.
    double ln_odd_product = 0.0;
    for (unsigned odd = 1; odd <= 117; odd += 2)
        ln_odd_product += std::log(odd);
    const struct {
        unsigned k;
        double expected;
    } cases[] = {{0, 0.0},
                 {1, 0.0},
                 {2, 0.0},
                 {3, std::log(3.0)},
                 {4, std::log(15.0)},
                 {5, std::log(105.0)},
                 {10, std::log(34459425.0)},
                 {60, ln_odd_product}};
    for (const auto& c : cases)
        EXPECT_NEAR(lnRootedTopologies(c.k), c.expected, 1e-12 * (1.0 + c.expected)) << "k = " << c.k;
}

// Taxa A, B, C, D are bits 0..3: A = 1, AB = 3, ABC = 7, ...
struct Clade {
    uint64_t words;
    std::vector<double> counts;
};
struct Conditional {
    uint64_t parent, smaller, larger;
    std::vector<double> counts;
};

// The nonzero counts of one count per subset.
SubsetCountList nonzero(const std::vector<double>& counts) {
    SubsetCountList list;
    for (unsigned i = 0; i < counts.size(); ++i)
        if (counts[i] != 0.0)
            list.push_back({i, counts[i]});
    return list;
}

// A record over the given files, fed one clade at a time as the estimation walk does.
class RecordTest : public ::testing::Test {
protected:
    void makeRecord(std::vector<unsigned> tree_counts, std::vector<std::string> names, unsigned ntaxa) {
        _tree_counts = std::move(tree_counts);
        _names = std::move(names);
        _ntaxa = ntaxa;
        _info = std::make_unique<QestaData>(_tree_counts, _names, ntaxa, 0);
        _info->_save_details = true;
    }

    CladeInfo feed(const Clade& clade, const std::vector<Conditional>& splits) {
        _info->newClade(KeyView{&clade.words, 1, 1, _ntaxa}, nonzero(clade.counts));
        for (const Conditional& s : splits) {
            uint64_t key[3] = {s.parent, s.smaller, s.larger};
            _info->conditionalClade(KeyView{key, 3, 1, _ntaxa}, nonzero(s.counts));
        }
        return _info->finalizeClade(_details, _info->_clade.view());
    }

    std::vector<unsigned> _tree_counts;
    std::vector<std::string> _names;
    unsigned _ntaxa = 0;
    std::unique_ptr<QestaData> _info;
    std::string _details;
};

std::array<double, 3> figures(const CladeInfo& clade) { return {clade.ipct, clade.d, clade.w}; }

const char* kHeading =
    "            treefile        trees           KL           p*            I         Ipct            D\n";

TEST_F(RecordTest, CladeSplitTwoWaysInHalfTheTrees) {
    // 4 rooted trees on 4 taxa; ABC in 2 of them, once as (AB,C), once as (A,BC):
    // KL = ln 3 - ln 2, p* = 1/2, I = KL/2, Ipct = 100 I / ln 15.
    makeRecord({4}, {"four.tre"}, 4);
    EXPECT_NEAR(_info->_total_entropy, std::log(15.0), 1e-12);
    auto values = feed({7, {2}}, {{7, 1, 6, {1}}, {7, 3, 4, {1}}});
    EXPECT_EQ(_details, std::string("\nClade ***-\n") + kHeading +
                            "            four.tre            4      0.40547      0.50000      0.20273      7.48629"
                            "          ---\n"
                            "              merged            4      0.40547      0.50000      0.20273      7.48629"
                            "      0.00000\n");
    EXPECT_NEAR(values.ipct, 7.48629, 5e-6);
    EXPECT_EQ(values.d, 0.0);  // one file: merged figures are the file's
    EXPECT_EQ(values.w, 0.5);
}

TEST_F(RecordTest, TwoFilesGiveInformationAndDissonance) {
    // Rooted A, B, C: file 1 holds ((A,B),C) twice, file 2 ((A,B),C) and ((A,C),B).
    makeRecord({2, 2}, {"gene1.tre", "gene2.tre"}, 3);
    auto root = feed({7, {2, 2}}, {{7, 2, 5, {0, 1}}, {7, 3, 4, {2, 1}}});
    auto ab = feed({3, {2, 1}}, {{3, 1, 2, {2, 1}}});
    auto ac = feed({5, {0, 1}}, {{5, 1, 4, {0, 1}}});
    EXPECT_EQ(_details, std::string("\nClade ***\n") + kHeading +
                            "           gene1.tre            2      1.09861      1.00000      1.09861    100.00000"
                            "          ---\n"
                            "           gene2.tre            2      0.40547      1.00000      0.40547     36.90702"
                            "          ---\n"
                            "              merged            4      0.53628      1.00000      0.53628     48.81405"
                            "      0.21576\n");
    EXPECT_NEAR(root.ipct, 48.81405, 5e-6);
    EXPECT_NEAR(root.d, 0.21576, 5e-6);
    EXPECT_EQ(root.w, 1.0);
    // Two-taxon clades have one possible split: no information, no block.
    EXPECT_EQ(figures(ab), (std::array<double, 3>{0.0, 0.0, 0.75}));
    EXPECT_EQ(figures(ac), (std::array<double, 3>{0.0, 0.0, 0.25}));
    // Totals: H - H* per file and merged; D = merged H* - mean H*.
    EXPECT_NEAR(_info->_total_I[0], std::log(3.0), 1e-12);
    EXPECT_NEAR(_info->_total_I[1], std::log(3.0) - std::log(2.0), 1e-12);
    const double merged_Hstar = -(0.75 * std::log(0.75) + 0.25 * std::log(0.25));
    EXPECT_NEAR(_info->_total_I[2], std::log(3.0) - merged_Hstar, 1e-12);
    EXPECT_NEAR(_info->_total_D, merged_Hstar - std::log(2.0) / 2, 1e-12);
}

TEST_F(RecordTest, FileWithoutTheCladeHasNoRowButCountsInTheMean) {
    // ABC in both trees of file 1 (as (AB,C)), in neither of file 2: I = ln 3 for
    // file 1 and ln 3 / 2 merged, so D = (ln 3 + 0) / 2 - ln 3 / 2 = 0.
    makeRecord({2, 2}, {"a.tre", "b.tre"}, 4);
    auto values = feed({7, {2, 0}}, {{7, 3, 4, {2, 0}}});
    EXPECT_EQ(_details, std::string("\nClade ***-\n") + kHeading +
                            "               a.tre            2      1.09861      1.00000      1.09861     40.56839"
                            "          ---\n"
                            "              merged            4      1.09861      0.50000      0.54931     20.28419"
                            "      0.00000\n");
    EXPECT_EQ(_info->_clade_prob[1], 0.0);
    EXPECT_EQ(_info->_I[1], 0.0);
    EXPECT_NEAR(values.d, 0.0, 1e-15);
}

TEST_F(RecordTest, DetailsOnlyWhenRequested) {
    makeRecord({4}, {"four.tre"}, 4);
    _info->_save_details = false;
    auto values = feed({7, {2}}, {{7, 1, 6, {1}}, {7, 3, 4, {1}}});
    EXPECT_EQ(_details, "");
    EXPECT_EQ(values.w, 0.5);
    EXPECT_NEAR(_info->_total_I[0], (std::log(3.0) - std::log(2.0)) / 2, 1e-12);
}

TEST_F(RecordTest, CladeBeyondTheFirstWord) {
    // 70 taxa: a clade of taxa 63, 64 and 65 straddles two words.
    makeRecord({1}, {"wide.tre"}, 70);
    uint64_t clade[2] = {uint64_t(1) << 63, 3};
    uint64_t key[6] = {clade[0], clade[1], 0, 3, uint64_t(1) << 63, 0};
    const SubsetCountList counts = {{0, 1.0}};
    _info->newClade(KeyView{clade, 1, 2, 70}, counts);
    _info->conditionalClade(KeyView{key, 3, 2, 70}, counts);
    const CladeInfo finished = _info->finalizeClade(_details, SplitView(clade, 70));
    std::string pattern(70, '-');
    pattern[63] = pattern[64] = pattern[65] = '*';
    EXPECT_EQ(_info->_clade.createPatternRepresentation(), pattern);
    EXPECT_EQ(finished.split.createPatternRepresentation(), pattern);
    // (63, (64, 65)): a single three-taxon split of prior 1/3.
    EXPECT_NEAR(_info->_I[1], std::log(3.0), 1e-12);
}

// Entries named a, b, c, ... by the one taxon of their clade.
test::CladeEntry named(char name, double ipct, double d, double w) {
    return {test::ofTaxa(5, {static_cast<unsigned>(name - 'a' + 1)}), ipct, d, w};
}

char nameOf(const CladeInfo& clade) {
    for (unsigned t = 0; t < 5; ++t)
        if (clade.split.isBitSet(t))
            return static_cast<char>('a' + t);
    return '?';
}

TEST(SortCladeInfo, LargestFirstTiesInOrderNaNLast) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Clades list =
        test::cladesOf({named('a', 1.0, 0.5, nan), named('b', 3.0, nan, 0.2), named('c', 1.0, -1.0, 0.9),
                        named('d', nan, 0.5, 0.9), named('e', 2.0, 2.0, 0.2)});
    const std::pair<double CladeInfo::*, const char*> cases[] = {
        {&CladeInfo::ipct, "beacd"}, {&CladeInfo::d, "eadcb"}, {&CladeInfo::w, "cdbea"}};
    for (const auto& [figure, expected] : cases) {
        CladeInfoList sorted = list.list;
        sortCladeInfo(sorted, figure);
        std::string order;
        for (const CladeInfo& c : sorted)
            order += nameOf(c);
        EXPECT_EQ(order, expected);
    }
}

// Rows of every width keep their own taxa, and their views stay valid when the block is moved.
TEST(SplitBlock, ViewsOfItsRowsOutliveAMove) {
    for (unsigned ntax : {1u, 63u, 64u, 65u, 200u}) {
        SCOPED_TRACE(ntax);
        const size_t n = 5;
        SplitBlock block(n, ntax);
        ASSERT_EQ(block.size(), n);
        std::vector<Split> splits;
        for (size_t i = 0; i < n; ++i) {
            splits.push_back(test::ofTaxa(ntax, {static_cast<unsigned>(1 + i * (ntax - 1) / (n - 1))}));
            std::copy(splits[i].words().begin(), splits[i].words().end(), block.words(i));
        }
        std::vector<SplitView> views;
        for (size_t i = 0; i < n; ++i)
            views.push_back(block[i]);
        const SplitBlock moved = std::move(block);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(views[i].words(), moved[i].words());
            EXPECT_EQ(views[i].ntax(), ntax);
            EXPECT_EQ(views[i].createPatternRepresentation(), splits[i].createPatternRepresentation()) << i;
        }
    }
}

}  // namespace
}  // namespace qesta
