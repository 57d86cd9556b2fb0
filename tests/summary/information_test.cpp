// End-to-end checks of the information report and the details file: every
// figure below was worked out by hand (see each test's comment).
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "count/counted_sample.hpp"
#include "summary/clade_helpers.hpp"
#include "summary/information.hpp"
#include "summary/subset_figures.hpp"
#include "test_util.hpp"

namespace qesta::test {
namespace {

// A NEXUS tree file with the given translate statement body and tree descriptions.
std::string nexus(const std::string& translate, const std::vector<std::string>& trees) {
    std::string text = "#NEXUS\nbegin trees;\n  translate " + translate + ";\n";
    for (size_t i = 0; i < trees.size(); ++i)
        text += "  tree t" + std::to_string(i + 1) + " = " + trees[i] + ";\n";
    return text + "end;\n";
}

struct Outputs {
    std::string report;   // from the taxon listing on
    std::string details;  // the information part, before the topology listings
};

// Runs qesta in dir and returns what its report and details files hold.
Outputs runAndRead(const TempDir& dir, const std::string& args) {
    RunResult result = runQesta(dir.path(), args + " --details --outfile out");
    EXPECT_EQ(result.status, 0) << result.err;
    std::string report = readFile(dir.file("out.txt"));
    std::string details = readFile(dir.file("out-details.txt"));
    size_t listing = report.find("Order of taxa in split representations:");
    EXPECT_NE(listing, std::string::npos) << report;
    size_t topologies = details.find("\nTree topology posterior probabilities");
    return {report.substr(listing == std::string::npos ? 0 : listing), details.substr(0, topologies)};
}

const char* kTotalsKey =
    "\nTotals\n\n"
    "Key to columns:\n"
    "  unique   = number of distinct tree topologies\n"
    "  coverage = Harvel (2013. Syst. Biol. 62:501\xE2\x80\x93"
    "511) estimated posterior coverage\n"
    "  H        = entropy of marginal prior tree topology distribution\n"
    "  H*       = entropy of marginal posterior tree topology distribution\n"
    "  I        = Lindley information (H - H*)\n"
    "  Ipct     = I expressed as percent of maximum (100*I/H)\n"
    "  D        = dissonance (merged H* - average H*)\n"
    "  Dpct     = D expressed as percent of maximum (100*D/(merged H*))\n\n";

const char* kDetailsKey =
    "\nKey to columns:\n\n"
    "  treefile = file containing sampled trees from one data subset\n"
    "  trees    = number of trees sampled\n"
    "  K        = Kullback-Leibler divergence for current clade\n"
    "  p*       = marginal posterior probability of current clade\n"
    "  I        = information for current clade (p_C*KL_c)\n"
    "  Ipct     = information for current clade as percent of maximum information\n"
    "  D        = component of dissonance specific to current clade\n\n";

const char* kBlockHeading =
    "            treefile        trees           KL           p*            I         Ipct            D\n";

const char* kListingABC =
    "Order of taxa in split representations:\n"
    "           1  A\n"
    "           2  B\n"
    "           3  C\n";

// Rooted A, B, C. gene1 holds ((A,B),C) twice; gene2 ((A,B),C) and ((A,C),B).
// H = ln 3. gene1: the root clade always splits AB|C, KL = ln 3, so I = 1.09861,
// H* = 0. gene2: AB|C and AC|B half each, KL = ln 3 - ln 2 = 0.40547 = I,
// H* = ln 2. Merged (3/4, 1/4): H* = 0.56234, I = 0.53628; D = 0.56234 -
// (0 + 0.69315)/2 = 0.21576, all of it in the root clade, so both 95% tables
// stop before their first row. Two-taxon clades carry nothing: AB (w 3/4) is
// listed by posterior, AC (w 1/4) is not.
const std::string kThreeTaxonReport =
    std::string(kListingABC) + kTotalsKey +
    " treefile       unique     coverage            H           H*            I         Ipct            D         Dpct\n"
    "gene1.tre            1      1.00000      1.09861      0.00000      1.09861    100.00000          ---          ---\n"
    "gene2.tre            2      1.00000      1.09861      0.69315      0.40547     36.90702          ---          ---\n"
    "  average          1.5      1.00000      1.09861      0.34657      0.75204     68.45351          ---          ---\n"
    "   merged            2      1.00000      1.09861      0.56234      0.53628     48.81405      0.21576     38.36885\n"
    "\nClades sorted by merged info (top 95% shown):\n"
    "           I         Ipct    cum. Ipct            D            w clade\n"
    "\nClades sorted by D (top 95% shown):\n"
    "           D         Dpct    cum. Dpct         Ipct            w clade\n"
    "\nClades sorted by merged clade posterior (w) (only those >= 50% shown):\n"
    "           w         Ipct            D clade\n"
    "     1.00000     48.81405      0.21576 ***\n"
    "     0.75000      0.00000      0.00000 **-\n";

const std::string kThreeTaxonDetails =
    std::string("\n") + kListingABC +
    "\nLindley Information\n"
    "  Number of taxa in ingroup: 3\n"
    "  Total prior entropy: 1.09861\n" +
    kDetailsKey + "\nClade ***\n" + kBlockHeading +
    "           gene1.tre            2      1.09861      1.00000      1.09861    100.00000          ---\n"
    "           gene2.tre            2      0.40547      1.00000      0.40547     36.90702          ---\n"
    "              merged            4      0.53628      1.00000      0.53628     48.81405      0.21576\n";

TEST(InformationReport, ThreeTaxonListRun) {
    // gene2 as above, and with its taxa numbered C, A, B: the listing and the
    // patterns follow the first file's numbering either way.
    const struct {
        const char* translate;
        std::vector<std::string> trees;
    } gene2[] = {{"1 A, 2 B, 3 C", {"((1,2),3)", "((1,3),2)"}}, {"1 C, 2 A, 3 B", {"((2,3),1)", "((2,1),3)"}}};
    for (const auto& g : gene2) {
        TempDir dir;
        writeFile(dir.file("gene1.tre"), nexus("1 A, 2 B, 3 C", {"((1,2),3)", "((1,2),3)"}));
        writeFile(dir.file("gene2.tre"), nexus(g.translate, g.trees));
        writeFile(dir.file("genes.txt"), "gene1.tre\ngene2.tre\n");
        Outputs out = runAndRead(dir, "--listfile genes.txt --rooted");
        EXPECT_EQ(out.report, kThreeTaxonReport) << g.translate;
        EXPECT_EQ(out.details, kThreeTaxonDetails) << g.translate;
    }
}

TEST(InformationReport, SingleFileRun) {
    // Rooted A..D, four trees: (((A,B),C),D), ((A,(B,C)),D), ((A,B),(C,D)) twice.
    // H = ln 15. Root: ABC|D and AB|CD half each, q = 1/5 and 1/15:
    //   KL = .5 ln 2.5 + .5 ln 7.5 = 1.46560, Ipct 54.12000.
    // ABC (w 1/2): AB|C and A|BC half each, KL = ln 3 - ln 2 = 0.40547,
    //   I = 0.20273, Ipct 7.48629.
    // Total I = 1.66833, H* = 1.03972; three topologies, of CCD probability
    // 1/2, 1/4, 1/4: coverage 1. One file: no merged row, no 95% tables, D = 0.
    // Posterior table in clade-map order among ties: AB 3/4, ABC 1/2, CD 1/2.
    TempDir dir;
    writeFile(dir.file("four.tre"),
              nexus("1 A, 2 B, 3 C, 4 D", {"(((1,2),3),4)", "((1,(2,3)),4)", "((1,2),(3,4))", "((1,2),(3,4))"}));
    Outputs out = runAndRead(dir, "--treefile four.tre --rooted");
    const std::string listing =
        "Order of taxa in split representations:\n"
        "           1  A\n"
        "           2  B\n"
        "           3  C\n"
        "           4  D\n";
    EXPECT_EQ(out.report, listing + kTotalsKey +
                              "treefile       unique     coverage            H           H*            I         Ipct"
                              "            D         Dpct\n"
                              "four.tre            3      1.00000      2.70805      1.03972      1.66833     61.60630"
                              "          ---          ---\n"
                              " average            3      1.00000      2.70805      1.03972      1.66833     61.60630"
                              "          ---          ---\n"
                              "\nClades sorted by merged clade posterior (w) (only those >= 50% shown):\n"
                              "           w         Ipct            D clade\n"
                              "     1.00000     54.12000      0.00000 ****\n"
                              "     0.75000      0.00000      0.00000 **--\n"
                              "     0.50000      7.48629      0.00000 ***-\n"
                              "     0.50000      0.00000      0.00000 --**\n");
    EXPECT_EQ(
        out.details,
        "\n" + listing +
            "\nLindley Information\n"
            "  Number of taxa in ingroup: 4\n"
            "  Total prior entropy: 2.70805\n" +
            kDetailsKey + "\nClade ***-\n" + kBlockHeading +
            "            four.tre            4      0.40547      0.50000      0.20273      7.48629          ---\n"
            "              merged            4      0.40547      0.50000      0.20273      7.48629      0.00000\n"
            "\nClade ****\n" +
            kBlockHeading +
            "            four.tre            4      1.46560      1.00000      1.46560     54.12000          ---\n"
            "              merged            4      1.46560      1.00000      1.46560     54.12000      0.00000\n");
}

TEST(InformationReport, FourTaxonListRunUnrooted) {
    // Unrooted, outgroup O (taxon 1), ingroup A..D; rooted at O:
    //   T1 = ((A,B),(C,D)), T2 = (((A,B),C),D), T3 = ((A,(B,C)),D).
    // g1.t = {T1, T2}, g22.t = {T2, T3}; H = ln 15 = 2.70805. The names are
    // shorter than "treefile", "average" and "merged", which overflow their column.
    // Root ABCD, prior q(AB|CD) = 1/15, q(ABC|D) = 3/15:
    //   g1.t (1/2, 1/2): KL = .5 ln 7.5 + .5 ln 2.5 = 1.46560
    //   g22.t ABC|D only: KL = ln 5 = 1.60944
    //   merged (1/4, 3/4): KL = .25 ln 3.75 + .75 ln 3.75 = ln 3.75 = 1.32176
    //   D = (1.46560 + 1.60944)/2 - 1.32176 = 0.21576
    // ABC, prior 1/3 per split:
    //   g1.t w 1/2, AB|C only: KL = ln 3, I = 0.54931
    //   g22.t w 1, AB|C and A|BC: KL = ln 3 - ln 2, I = 0.40547
    //   merged w 3/4, (2/3, 1/3): KL = 2/3 ln 2 = 0.46210, I = 0.34657
    //   D = (0.54931 + 0.40547)/2 - 0.34657 = 0.13081
    // Files: I = 2.01490 (H* = ln 2, two topologies of 1/2), Ipct 74.40420.
    // Merged: I = 1.66833, H* = 1.03972 (T1 1/4, T2 1/2, T3 1/4), Ipct 61.60630;
    //   D = 1.03972 - 0.69315 = 0.34657, Dpct = 100 (ln 2 / 2) / (1.5 ln 2) = 33.33333.
    // Shares: info ABCD 48.80840 / 61.60630 = 79.22631 %, then ABC passes 95;
    //   dissonance ABCD 0.21576 / 0.34657 = 62.25562 %, then ABC passes 95.
    // Posterior: ABCD 1, then ABC and AB at 3/4 (ABC first: it ranks above AB
    //   by dissonance), BC and CD at 1/4 left out.
    TempDir dir;
    const char* taxa = "1 O, 2 A, 3 B, 4 C, 5 D";
    writeFile(dir.file("g1.t"), nexus(taxa, {"(1,(2,3),(4,5))", "(1,((2,3),4),5)"}));
    writeFile(dir.file("g22.t"), nexus(taxa, {"(1,((2,3),4),5)", "(1,(2,(3,4)),5)"}));
    writeFile(dir.file("genes.txt"), "g1.t\ng22.t\n");
    Outputs out = runAndRead(dir, "--listfile genes.txt --outgroup 1");
    const std::string listing =
        "Order of taxa in split representations:\n"
        "           1  O\n"
        "           2  A\n"
        "           3  B\n"
        "           4  C\n"
        "           5  D\n";
    EXPECT_EQ(out.report, listing + kTotalsKey +
                              "treefile       unique     coverage            H           H*            I         Ipct"
                              "            D         Dpct\n"
                              " g1.t            2      1.00000      2.70805      0.69315      2.01490     74.40420"
                              "          ---          ---\n"
                              "g22.t            2      1.00000      2.70805      0.69315      2.01490     74.40420"
                              "          ---          ---\n"
                              "average            2      1.00000      2.70805      0.69315      2.01490     74.40420"
                              "          ---          ---\n"
                              "merged            3      1.00000      2.70805      1.03972      1.66833     61.60630"
                              "      0.34657     33.33333\n"
                              "\nClades sorted by merged info (top 95% shown):\n"
                              "           I         Ipct    cum. Ipct            D            w clade\n"
                              "    48.80840     79.22631     79.22631      0.21576      1.00000 -****\n"
                              "\nClades sorted by D (top 95% shown):\n"
                              "           D         Dpct    cum. Dpct         Ipct            w clade\n"
                              "     0.21576     62.25562     62.25562     48.80840      1.00000 -****\n"
                              "\nClades sorted by merged clade posterior (w) (only those >= 50% shown):\n"
                              "           w         Ipct            D clade\n"
                              "     1.00000     48.80840      0.21576 -****\n"
                              "     0.75000     12.79790      0.13081 -***-\n"
                              "     0.75000      0.00000      0.00000 -**--\n");
    EXPECT_EQ(
        out.details,
        "\n" + listing +
            "\nLindley Information\n"
            "  Number of taxa in ingroup: 4\n"
            "  Total prior entropy: 2.70805\n" +
            kDetailsKey + "\nClade -***-\n" + kBlockHeading +
            "                g1.t            2      1.09861      0.50000      0.54931     20.28419          ---\n"
            "               g22.t            2      0.40547      1.00000      0.40547     14.97258          ---\n"
            "              merged            4      0.46210      0.75000      0.34657     12.79790      0.13081\n"
            "\nClade -****\n" +
            kBlockHeading +
            "                g1.t            2      1.46560      1.00000      1.46560     54.12000          ---\n"
            "               g22.t            2      1.60944      1.00000      1.60944     59.43161          ---\n"
            "              merged            4      1.32176      1.00000      1.32176     48.80840      0.21576\n");
}

TEST(InformationReport, PriorCountsTheIngroup) {
    // Five taxa: rooted trees count all five, ln 105; unrooted ones lose the outgroup, ln 15.
    const struct {
        const char* options;
        const char* tree;
        const char* expected;
    } cases[] = {
        {"--rooted", "((1,2),((3,4),5))", "  Number of taxa in ingroup: 5\n  Total prior entropy: 4.65396\n"},
        {"--outgroup 1", "(1,(2,3),(4,5))", "  Number of taxa in ingroup: 4\n  Total prior entropy: 2.70805\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir.file("five.tre"), nexus("1 a, 2 b, 3 c, 4 d, 5 e", {c.tree}));
        Outputs out = runAndRead(dir, std::string("--treefile five.tre ") + c.options);
        EXPECT_NE(out.details.find(c.expected), std::string::npos) << c.options << "\n" << out.details;
    }
}

// Figures from a few values, so that ties abound, with 0 and -0, NaN and -NaN among
// them: the tables and the list order are those of stable sorts of the list, by
// information, then by D, then by w. Infinite and huge figures only in w, where no
// share table cuts at its first row.
TEST(CladeTables, OrdersAsStableSortsByInformationThenDThenW) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {nan,    -nan, 0.0,  -0.0, 1.0 / 3.0, 0.5, 0.5 + 1e-12, 2.0,    -2.0, 1e-300,
                             5e-324, -inf, 0.75, 0.75, 0.25,      1.0, 3.0,         -1e-17, inf,  1e300};
    std::mt19937 rng(3);
    auto figure = [&](bool unbounded) { return values[rng() % (std::size(values) - (unbounded ? 0 : 2))]; };
    std::vector<CladeEntry> entries;
    double ipct_sum = 0.0, d_sum = 0.0;
    for (unsigned k = 0; k < 5000; ++k) {
        Split split;
        split.resize(13);
        for (unsigned t = 0; t < 13; ++t)
            if (k >> t & 1)
                split.setBit(t);
        entries.push_back({split, figure(false), figure(false), figure(true)});
        ipct_sum += entries.back().ipct > 0 ? entries.back().ipct : 0.0;
        d_sum += entries.back().d > 0 ? entries.back().d : 0.0;
    }
    Clades owned = cladesOf(entries);
    CladeInfoList& clades = owned.list;
    const std::vector<unsigned> tree_counts{10, 10};
    const std::vector<std::string> names{"a.t", "b.t"};
    QestaData info(tree_counts, names, 13, 1);
    info._total_D = d_sum;

    auto largerFirst = [](double CladeInfo::*f) {
        return [f](const CladeInfo& a, const CladeInfo& b) {
            return a.*f > b.*f || (std::isnan(b.*f) && !std::isnan(a.*f));
        };
    };
    auto expectPrefix = [](const std::vector<ShareRow>& rows, const CladeInfoList& expected) {
        ASSERT_GT(rows.size(), 0u);
        ASSERT_LT(rows.size(), expected.size());
        for (size_t k = 0; k < rows.size(); ++k)
            ASSERT_TRUE(rows[k].clade.split == expected[k].split) << "row " << k;
    };
    CladeInfoList expected = clades;
    CladeTables tables = selectCladeTables(info, ipct_sum, clades);
    ASSERT_EQ(tables.shares.size(), 2u);
    std::stable_sort(expected.begin(), expected.end(), largerFirst(&CladeInfo::ipct));
    expectPrefix(tables.shares[0].rows, expected);
    std::stable_sort(expected.begin(), expected.end(), largerFirst(&CladeInfo::d));
    expectPrefix(tables.shares[1].rows, expected);
    std::stable_sort(expected.begin(), expected.end(), largerFirst(&CladeInfo::w));
    ASSERT_EQ(clades.size(), expected.size());
    for (size_t k = 0; k < clades.size(); ++k)
        ASSERT_TRUE(clades[k].split == expected[k].split) << "clade " << k;
}

// The walk in parts gives, for every number of threads, the figures of a walk through
// every key in one piece: the same clades, details, totals and figures per subset, to the
// last bit; and the report's tables are the same for every number of threads.
TEST(Threads, InformationIsThatOfOneWalkForEveryThreadCount) {
    std::mt19937 rng(2);
    std::vector<std::vector<std::string>> subsets(3);
    for (unsigned k = 0; k < 3000; ++k)
        subsets[k % 3].push_back(randomTree(rng, 20));
    CountedSample s(subsets, false, 1, 20);
    auto record = [&] {
        QestaData info(s.tree_counts, s.file_names, 19, 1);
        info._save_details = true;
        return info;
    };
    QestaData whole = record();
    SubsetFigures whole_figures(3);
    whole._subset_figures = &whole_figures;
    std::string whole_details;
    CladeInfoList whole_clades;
    SplitView clade;
    SubsetCountList counts;
    for (CCDMap::Id id : s.ccdmap().sortedIds()) {
        const KeyView key{s.ccdmap().words(id), s.ccdmap().nsplits(id), s.ccdmap().nwords(), 20};
        counts.clear();
        s.ccdmap().forEachCount(id, [&](unsigned i, uint32_t n) { counts.push_back({i, double(n)}); });
        if (key.size() == 3) {
            whole.conditionalClade(key, counts);
            continue;
        }
        if (id != s.ccdmap().sortedIds().front())
            whole_clades.push_back(whole.finalizeClade(whole_details, clade));
        clade = SplitView(key.words, key.ntax);  // the clade's split, read in the map
        whole.newClade(key, counts);
    }
    whole_clades.push_back(whole.finalizeClade(whole_details, clade));
    ASSERT_GT(s.ccdmap().size(), 40000u);  // several parts of the walk

    std::string one_report;
    std::vector<Split> one_order;
    for (unsigned threads : {1u, 2u, 7u}) {
        SCOPED_TRACE(threads);
        QestaData info = record();
        SubsetFigures figures(3);
        info._subset_figures = &figures;
        TextOut details;
        Clades walked = estimateInfo(s.ccdmap(), s.taxa, info, details, threads);
        CladeInfoList& clades = walked.list;
        EXPECT_NE(details.text().find(whole_details), std::string::npos);
        EXPECT_TRUE(details.text().size() - whole_details.size() < 2000);  // the listing and key before it
        ASSERT_EQ(clades.size(), whole_clades.size());
        for (size_t c = 0; c < clades.size(); ++c) {
            EXPECT_TRUE(clades[c].split == whole_clades[c].split);
            EXPECT_EQ(clades[c].ipct, whole_clades[c].ipct);
            EXPECT_EQ(clades[c].d, whole_clades[c].d);
            EXPECT_EQ(clades[c].w, whole_clades[c].w);
        }
        ASSERT_EQ(figures.size(), whole_figures.size());
        for (size_t row = 0; row < figures.size(); ++row) {
            EXPECT_TRUE(figures.clade(row) == whole_figures.clade(row));
            for (unsigned i = 0; i < 3; ++i) {
                EXPECT_EQ(figures.p(row, i), whole_figures.p(row, i));
                EXPECT_EQ(figures.I(row, i), whole_figures.I(row, i));
            }
        }
        EXPECT_EQ(info._total_I, whole._total_I);
        EXPECT_EQ(info._total_D, whole._total_D);
        CladeTables tables = selectCladeTables(info, mergedIpct(info), clades, threads);
        EXPECT_GT(tables.shares[0].rows.size(), 4 * 2048u);  // two threads write more than one wave of blocks
        std::ostringstream written;
        {
            TextOut out(&written, threads > 1);  // as a run writes the report
            saveInfoSummary({computeTotals(info), std::move(tables)}, out, threads);
            out.flush();
        }
        const std::string report = written.str();
        if (threads == 1) {
            one_report = report;
            for (const CladeInfo& c : clades)
                one_order.push_back(c.split.toSplit());
        }
        EXPECT_EQ(report, one_report);
        ASSERT_EQ(clades.size(), one_order.size());
        for (size_t c = 0; c < clades.size(); ++c)
            EXPECT_TRUE(clades[c].split == one_order[c].view());  // sorted by w, ties as one thread sorts them
    }
    EXPECT_GT(one_report.size(), size_t(1) << 20);  // passed on in parts
}

}  // namespace
}  // namespace qesta::test
