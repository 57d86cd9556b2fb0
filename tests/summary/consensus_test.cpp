/*
 * Checks the majority-rule consensus tree, the annotation of a given tree and the clade index
 * behind it, from hand-made lists up to whole program runs. Entries pass through cladesOf into a
 * list whose splits view a block in the same object, so that object must outlive the work on the
 * list. buildMajorityRuleTree sorts the list by w itself, while annotateTree takes an index over a
 * list already in that order, because a clade's rival is sought only after its own position. The
 * figures end up in node comments, which small helpers extract for comparison.
 */
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "newick/tree_from_newick.hpp"
#include "run/outputs.hpp"
#include "summary/clade_helpers.hpp"
#include "summary/consensus.hpp"
#include "summary/mapping.hpp"
#include "test_util.hpp"
#include "tree/split_helpers.hpp"

namespace qesta {
namespace {

using test::dataFile;
using test::fileExists;
using test::ofPattern;
using test::readFile;
using test::runQesta;
using test::TempDir;
using test::writeFile;

// ---------------------------------------------------------------------------
// buildMajorityRuleTree on hand-made clade lists

struct MajorityCase {
    const char* name;
    bool rooted;
    std::vector<test::CladeEntry> clades;  // any order: the consensus sorts it
    std::string newick;
};

// The expected IC values fit 1 + p log2 p + q log2 q, with p and q the w of the clade and of its
// most probable rival, divided by their sum. For 0.8 against 0.2 this is 1 - 0.72193 = 0.27807,
// and the weaker rival at 0.1 plays no part. A clade with no rival, or with w = 1, shows 1.
std::vector<MajorityCase> majorityCases() {
    // Only clades strictly above one half enter the tree. Two clades that each occur in more than
    // half of the trees share at least one tree and so cannot conflict, whereas two at exactly
    // half could. The widest clade is listed in each case that yields a tree, but gets no comment
    // in the text.
    return {
        {"IcAgainstMostProbableConflict",
         false,
         {{ofPattern("--**-"), 3.0, 0.5, 0.2},
          {ofPattern("-****"), 40.0, 0.125, 1.0},
          {ofPattern("-*-*-"), 2.0, 0.25, 0.1},
          {ofPattern("-**--"), 12.5, -0.25, 0.8}},
         "(1:1.00000,(2:1.00000,3:1.00000)[&P=0.80000,I=12.50000,D=-0.25000,IC=0.27807]:1.00000,"
         "5:1.00000,4:1.00000):1.00000"},
        {"HalfIsLeftOut",
         false,
         {{ofPattern("-****"), 40.0, 0.0, 1.0}, {ofPattern("-**--"), 1.0, 0.0, 0.5}},
         "(1:1.00000,5:1.00000,4:1.00000,3:1.00000,2:1.00000):1.00000"},
        {"NoConflictGivesIcOne",
         false,
         {{ofPattern("-****"), 40.0, 0.0, 1.0},
          {ofPattern("---**"), 7.0, 0.5, 0.7},
          {ofPattern("-**--"), 1.0, 0.0, 0.3}},
         "(1:1.00000,(4:1.00000,5:1.00000)[&P=0.70000,I=7.00000,D=0.50000,IC=1.00000]:1.00000,"
         "3:1.00000,2:1.00000):1.00000"},
        {"CertainCladeShowsIcOne",
         false,
         {{ofPattern("-****"), 40.0, 0.0, 1.0},
          {ofPattern("-**--"), 9.0, 0.0, 1.0},
          {ofPattern("--**-"), 1.0, 0.0, 0.4}},
         "(1:1.00000,(2:1.00000,3:1.00000)[&P=1.00000,I=9.00000,D=0.00000,IC=1.00000]:1.00000,"
         "5:1.00000,4:1.00000):1.00000"},
        {"Rooted",
         true,
         {{ofPattern("-*-*"), 0.0, 0.0, 0.25},
          {ofPattern("****"), 50.0, 1.0, 1.0},
          {ofPattern("--**"), 0.0, 0.0, 0.75},
          {ofPattern("**--"), 0.0, 0.0, 0.75},
          {ofPattern("*-*-"), 0.0, 0.0, 0.25}},
         "((3:1.00000,4:1.00000)[&P=0.75000,I=0.00000,D=0.00000,IC=0.18872]:1.00000,"
         "(1:1.00000,2:1.00000)[&P=0.75000,I=0.00000,D=0.00000,IC=0.18872]:1.00000):1.00000"},
        {"NothingAboveHalfGivesEmptyText", false, {{ofPattern("-**--"), 1.0, 0.0, 0.5}}, ""},
        {"EmptyListGivesEmptyText", false, {}, ""},
    };
}

// GoogleTest finds this function through the argument's namespace when it prints a parameter;
// without it a failing case would show up as raw bytes.
void PrintTo(const MajorityCase& c, std::ostream* os) { *os << c.name; }

class MajorityRuleTree : public ::testing::TestWithParam<MajorityCase> {};

TEST_P(MajorityRuleTree, AnnotatedNewick) {
    const MajorityCase& c = GetParam();
    Clades clades = test::cladesOf(c.clades);
    // The second argument is 0 for rooted cases and otherwise 1, the taxon at the root of the
    // unrooted ones, whose patterns therefore start with '-'. The call also reorders clades.list,
    // which the loop below checks.
    EXPECT_EQ(buildMajorityRuleTree(clades.list, c.rooted ? 0 : 1), c.newick);
    // Starting at 1 keeps the empty list free of any access; equal neighbours are allowed, as the
    // two clades at 0.75 in the rooted case need.
    for (size_t i = 1; i < clades.list.size(); ++i)
        EXPECT_GE(clades.list[i - 1].w, clades.list[i].w) << "list left unsorted by w";
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Consensus, MajorityRuleTree, ::testing::ValuesIn(majorityCases()),
                         [](const ::testing::TestParamInfo<MajorityCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// annotateTree on a parsed tree

// Comment of every internal node, keyed by its clade's pattern.
std::map<std::string, std::string> commentsByClade(const TreeManip<Node>& tm) {
    std::map<std::string, std::string> comments;
    // Tips have no left child and are skipped. Keying by pattern makes the comparison independent
    // of the order in which nodes are visited.
    for (const Node* nd : tm._tree->_preorder)
        if (nd->_left_child)
            comments[nd->_split.createPatternRepresentation()] = nd->_comment;
    return comments;
}

// {2,3} at 0.3 meets {3,4} at 0.25, so p = 0.3 / 0.55 = 0.54545 and IC = 0.00597. {4,5,6} overlaps
// {3,4} as well, but that entry stands before it, so its IC stays 1. {4,5} is in the tree but not
// in the list, hence its zeros.
TEST(AnnotateTree, FiguresOfEachNodeFromItsOwnEntry) {
    TreeManip<Node> tm;
    buildFromNewick(tm, "(1,(2,3),((4,5),6))", 1);
    // Sorted by w, as mapToTree leaves it.
    const Clades clades = test::cladesOf({
        {ofPattern("-*****"), 30.0, 0.0, 1.0},   // root's child
        {ofPattern("-*-*--"), 2.0, 0.1, 0.6},    // conflicts with {2,3} but comes before it
        {ofPattern("-**---"), 4.0, 0.2, 0.3},    // {2,3}
        {ofPattern("--**--"), 1.0, 0.0, 0.25},   // the first later conflict of {2,3}
        {ofPattern("---***"), 6.0, -0.5, 0.25},  // {4,5,6}, no later conflict
        {ofPattern("----**"), 1.0, 0.0, 0.1},    // inside {4,5,6}: no conflict
    });
    annotateTree(*tm._tree, CladeIndex(clades.list));
    std::map<std::string, std::string> expected = {
        {"-*****", "[&P=1.00000,I=30.00000,D=0.00000,IC=1.00000]"},
        {"-**---", "[&P=0.30000,I=4.00000,D=0.20000,IC=0.00597]"},
        {"---***", "[&P=0.25000,I=6.00000,D=-0.50000,IC=1.00000]"},
        {"---**-", "[&P=0.00000,I=0.00000,D=0.00000,IC=0.00000]"},
    };
    EXPECT_EQ(commentsByClade(tm), expected);
}

// Over 64 taxa a clade and its rival may overlap in one word only: they still conflict.
TEST(AnnotateTree, ConflictsAcrossWordsSetTheIC) {
    TreeManip<Node> tm;
    std::string newick = "(1,(2,70)";
    for (unsigned t = 3; t < 70; ++t)
        newick += "," + std::to_string(t);
    buildFromNewick(tm, newick + ")", 1);
    // Taxa 2 and 70 are bits 1 and 69, in different 64-bit words. Against {3,70} the first words
    // are disjoint and the second words equal, so neither word shows a conflict by itself; only
    // the two together do.
    const Split q = test::ofTaxa(70, {2, 70});  // a taxon in each word
    const Clades clades = test::cladesOf({{q, 1.0, 0.0, 0.8}, {test::ofTaxa(70, {3, 70}), 1.0, 0.0, 0.2}});
    annotateTree(*tm._tree, CladeIndex(clades.list));
    EXPECT_EQ(commentsByClade(tm)[q.createPatternRepresentation()], "[&P=0.80000,I=1.00000,D=0.00000,IC=0.27807]");
}

TEST(AnnotateTree, EmptyListGivesZerosEverywhere) {
    TreeManip<Node> tm;
    buildFromNewick(tm, "((1,2),(3,4))", 0);
    CladeInfoList clades;
    annotateTree(*tm._tree, CladeIndex(clades));
    // An unlisted clade gets an IC of 0, not the 1 of a listed clade without rivals, and this
    // holds for the node over all taxa too.
    const std::string zeros = "[&P=0.00000,I=0.00000,D=0.00000,IC=0.00000]";
    std::map<std::string, std::string> expected = {{"****", zeros}, {"**--", zeros}, {"--**", zeros}};
    EXPECT_EQ(commentsByClade(tm), expected);
}

// Clades of three random trees of 60 taxa, and of 600 (splits of ten words, whose
// conflicts are found by rows), those of the first above one half: enough clades
// that their figures are worked out in several blocks.
TEST(Threads, ConsensusAndMappingAreTheSameForEveryThreadCount) {
    for (unsigned ntax : {60u, 600u}) {
        std::mt19937 rng(4);
        std::vector<std::string> trees;
        std::vector<test::CladeEntry> clades;
        // Each tree has its own level of w. The deduction is at most 49 * 1e-4 = 0.0049, so the
        // levels never meet, and it repeats after 50 clades, which lets equal values occur within
        // a level.
        for (double w : {0.9, 0.3, 0.2}) {
            trees.push_back(test::randomTree(rng, ntax));
            TreeManip<Node> tm;
            buildFromNewick(tm, trees.back(), 1);
            for (const Node* nd : tm._tree->_preorder)
                if (nd->_left_child)
                    clades.push_back({nd->_split, 10.0 * w, w / 10, w - 1e-4 * double(clades.size() % 50)});
        }
        // The list is made anew for each call because buildMajorityRuleTree reorders it; the index
        // must be built after that sort. Consensus text and node comments go into one string, so
        // one comparison covers both.
        auto figures = [&](unsigned threads) {
            Clades list = test::cladesOf(clades);
            std::string text = buildMajorityRuleTree(list.list, 1, threads);
            TreeManip<Node> tm;
            buildFromNewick(tm, trees[1], 1);
            annotateTree(*tm._tree, CladeIndex(list.list), threads);
            for (const auto& [clade, comment] : commentsByClade(tm))
                text += "\n" + clade + " " + comment;
            return text;
        };
        const std::string one = figures(1);
        // A clade near 0.9 whose rival is near 0.3 has shares of about 3/4 and 1/4, which gives an
        // IC near 0.19. Without such a clade the equality below would say little about the
        // conflict search.
        EXPECT_NE(one.find("IC=0.1"), std::string::npos) << ntax;  // some clade has a later conflict
        for (unsigned threads : {2u, 7u})
            EXPECT_EQ(figures(threads), one) << ntax << " " << threads;
    }
}

// ---------------------------------------------------------------------------
// CladeIndex against plain set arithmetic

Split ofSet(unsigned ntax, const std::set<unsigned>& taxa) {
    // Taxa count from 0 here, as bits do, while test::ofTaxa takes numbers from 1. The size has to
    // be set before the bits.
    Split s;
    s.resize(ntax);
    for (unsigned t : taxa)
        s.setBit(t);
    return s;
}

bool setsConflict(const std::set<unsigned>& a, const std::set<unsigned>& b) {
    const size_t common =
        static_cast<size_t>(std::count_if(a.begin(), a.end(), [&](unsigned t) { return b.count(t); }));
    // Conflict means overlap with neither set inside the other. {1,2} and {2,3} share one taxon of
    // two and conflict; {1,2} and {1,2,3} share all of the first and do not. Equal sets and the
    // empty set give false.
    return common > 0 && common < a.size() && common < b.size();
}

// Distinct random clades over 1000 taxa (16 words) of every size and the clades of
// a random tree, above one half, with clades grown, shrunk or both from them, so
// that many pairs are nested, disjoint, or cross the tree's clades: each entry is
// found where it is, and its first later conflict is the one a plain scan finds,
// in any order and with the tree's clades first (as sorted by w).
TEST(CladeIndex, FindsEntriesAndTheFirstLaterConflictOfAPlainScan) {
    const unsigned ntax = 1000;
    std::mt19937 rng(11);
    auto below = [&](size_t n) { return static_cast<unsigned>(rng() % n); };
    // The size must not exceed ntax, or the loop would never end. The largest one asked for in the
    // rounds below is 990 + 3.
    auto grown = [&](std::set<unsigned> taxa, size_t size) {
        while (taxa.size() < size)
            taxa.insert(below(ntax));
        return taxa;
    };
    auto shrunk = [&](std::set<unsigned> taxa, size_t size) {
        while (taxa.size() > size)
            taxa.erase(std::next(taxa.begin(), below(taxa.size())));
        return taxa;
    };
    // The outer set drops repeats, such as the shrunk copy of a one-taxon clade, which is that
    // clade again. The later check that find returns an entry's own position needs each clade
    // listed once.
    std::set<std::set<unsigned>> distinct;
    for (int round = 0; round < 20; ++round)
        for (unsigned size : {1u, 2u, 3u, 5u, 20u, 64u, 65u, 300u, 700u, 990u}) {
            // Each set comes with one of 1 to 3 more taxa, one of up to 3 fewer that keeps at
            // least one, and one with a taxon taken out and another drawn. Unless the same taxon
            // is drawn back, the last shares size - 1 taxa with the first and conflicts with it
            // when size is above 1.
            const std::set<unsigned> a = grown({}, size);
            distinct.insert({a, grown(a, size + 1 + below(3)), shrunk(a, size - std::min(size - 1, 1 + below(3))),
                             grown(shrunk(a, size - 1), size)});
        }
    std::vector<unsigned> order(ntax);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), rng);
    std::set<std::set<unsigned>> tree;
    // Cuts the shuffled order into ranges that are either nested or disjoint, so the tree's clades
    // never conflict with each other. A std::function is used because the lambda calls itself.
    std::function<void(unsigned, unsigned)> split = [&](unsigned begin, unsigned end) {
        if (end - begin < ntax)  // not the root: every set misses a taxon
            tree.insert(std::set<unsigned>(order.begin() + begin, order.begin() + end));
        if (end - begin >= 8) {
            // The cut lies between begin + 1 and end - 1, so neither part is empty.
            const unsigned middle = begin + 1 + below(end - begin - 1);
            split(begin, middle);
            split(middle, end);
        }
    };
    split(0, ntax);
    // A one-taxon clade shrinks to the empty set here, so the entries may include a clade without
    // taxa, which conflicts with nothing.
    for (const std::set<unsigned>& taxa : tree)
        distinct.insert({taxa, grown(taxa, taxa.size() + 1), shrunk(taxa, taxa.size() - 1),
                         grown(shrunk(taxa, taxa.size() - 1), taxa.size())});
    std::vector<std::set<unsigned>> sets(distinct.begin(), distinct.end());
    std::shuffle(sets.begin(), sets.end(), rng);
    // The second pass moves the tree's clades to the front and keeps the shuffled order within
    // both groups. In the first pass the w values are mixed, but the expected conflict depends on
    // position alone.
    for (bool tree_first : {false, true}) {
        SCOPED_TRACE(tree_first ? "the tree's clades first" : "shuffled");
        if (tree_first)
            std::stable_partition(sets.begin(), sets.end(), [&](const auto& taxa) { return tree.count(taxa) > 0; });
        std::vector<test::CladeEntry> entries;
        for (const std::set<unsigned>& taxa : sets)
            entries.push_back({ofSet(ntax, taxa), 0.0, 0.0, tree.count(taxa) ? 0.9 : 0.5});
        const Clades clades = test::cladesOf(entries);
        const CladeIndex index(clades.list);
        size_t conflicts = 0;
        for (size_t own = 0; own < sets.size(); ++own) {
            // npos means no later conflict and also keeps the scan going, so it stops at the first
            // hit. The last entry has nothing after it and keeps npos.
            size_t expected = CladeIndex::npos;
            for (size_t i = own + 1; i < sets.size() && expected == CladeIndex::npos; ++i)
                if (setsConflict(sets[own], sets[i]))
                    expected = i;
            conflicts += expected != CladeIndex::npos;
            ASSERT_EQ(index.find(clades.list[own].split), own);
            ASSERT_EQ(index.firstConflict(own), expected) << own;
        }
        // These bounds make sure both outcomes are exercised: more than half of the entries have a
        // later conflict and more than 20 have none.
        EXPECT_GT(conflicts, sets.size() / 2);
        EXPECT_LT(conflicts, sets.size() - 20);
        const Split all = ofSet(ntax, grown({}, ntax));
        EXPECT_EQ(index.find(all.view()), CladeIndex::npos);
    }
}

// ---------------------------------------------------------------------------
// Whole runs on the fixtures in tests/data/consensus

std::string fixture(const std::string& name) { return dataFile("consensus/" + name); }

// The line "tree majrule = ...;" of a written tree file, without its frame.
std::string treeOf(const std::string& tree_file) {
    std::string text = readFile(tree_file);
    const std::string start = "tree majrule = ";
    size_t from = text.find(start);
    size_t to = text.find(";\nend;", from);
    // The whole text is returned in place of a tree, so the failed comparison in the calling test
    // shows what was written.
    if (from == std::string::npos || to == std::string::npos)
        return "no tree line in: " + text;
    return text.substr(from + start.size(), to - from - start.size());
}

// Every [...] comment of a Newick text, in order.
std::vector<std::string> commentsOf(const std::string& newick) {
    // A comment follows its clade's closing bracket, so inner clades come before the ones that
    // enclose them.
    std::vector<std::string> comments;
    for (size_t from = newick.find('['); from != std::string::npos; from = newick.find('[', from + 1))
        comments.push_back(newick.substr(from, newick.find(']', from) - from + 1));
    return comments;
}

class ListRun : public ::testing::Test {
protected:
    // The directory member is constructed before this body runs, and each test gets a fresh one,
    // so no output carries over between tests.
    ListRun() { writeFile(dir.file("genes.txt"), fixture("gene-a.nex") + "\n" + fixture("gene-b.nex") + "\n"); }
    test::RunResult run(const std::string& options) {
        return runQesta(dir.path(), "--listfile genes.txt --outfile out " + options);
    }
    TempDir dir;
};

// Merged sample of 10 trees: {3,4} 0.7, {5,6} 0.8, {2,3,4} 0.8; the most probable
// conflicting clades have 0.2.
const std::string merged_tree =
    "(1:1.00000,(5:1.00000,6:1.00000)[&P=0.80000,I=0.00000,D=0.00000,IC=0.27807]:1.00000,"
    "(2:1.00000,(3:1.00000,4:1.00000)[&P=0.70000,I=0.00000,D=0.00000,IC=0.23580]:1.00000)"
    "[&P=0.80000,I=12.40822,D=0.05121,IC=0.27807]:1.00000):1.00000";

TEST_F(ListRun, MergedTreeWithTranslateOfTheFirstFile) {
    test::RunResult r = run("");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("out-merged.tre")),
              "#nexus\n\nbegin trees;\n  translate\n"
              "    1 'Lemur',\n    2 'Homo',\n    3 'Pan troglodytes',\n    4 'Gorilla',\n"
              "    5 'Pongo',\n    6 'Hylobates';\n"
              "tree majrule = " +
                  merged_tree + ";\nend;\n");
    EXPECT_FALSE(fileExists(dir.file("out-mapped.tre")));
}

TEST_F(ListRun, MaptoTreeRerootedAtTheOutgroup) {
    test::RunResult r = run("--mapto " + fixture("species.nex"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Mapping must leave the consensus file as it is without --mapto.
    EXPECT_EQ(treeOf(dir.file("out-merged.tre")), merged_tree);
    EXPECT_EQ(treeOf(dir.file("out-mapped.tre")),
              "(1:0.50000,(5:0.40000,6:0.45000)[&P=0.80000,I=0.00000,D=0.00000,IC=0.27807]:0.15000,"
              "(2:0.30000,(3:0.10000,4:0.20000)[&P=0.70000,I=0.00000,D=0.00000,IC=0.23580]:0.05000)"
              "[&P=0.80000,I=12.40822,D=0.05121,IC=0.27807]:0.25000):0.50000");
}

TEST_F(ListRun, MaptoTreeRootedAsWritten) {
    test::RunResult r = run("--mapto " + fixture("species.nex") + " --maptorooted");
    ASSERT_EQ(r.status, 0) << r.err;
    // The inner edge of length 0.25 has {1,5,6} below it as written, but {2,3,4} once the tree is
    // rerooted at taxon 1. Clades from unrooted input leave out taxon 1, so {1,5,6} is not found
    // and gets zeros, while {2,3,4} shows 0.8 in the rerooted test.
    EXPECT_EQ(treeOf(dir.file("out-mapped.tre")),
              "(2:0.30000,(3:0.10000,4:0.20000)[&P=0.70000,I=0.00000,D=0.00000,IC=0.23580]:0.05000,"
              "(1:0.50000,(5:0.40000,6:0.45000)[&P=0.80000,I=0.00000,D=0.00000,IC=0.27807]:0.15000)"
              "[&P=0.00000,I=0.00000,D=0.00000,IC=0.00000]:0.25000):0.00000");
    // The option changes only how the mapto tree is rooted; the input trees still count as
    // unrooted.
    EXPECT_NE(r.out.find("Input trees assumed to be unrooted\n"), std::string::npos) << r.out;
}

TEST_F(ListRun, UnsampledCladesGetZeros) {
    test::RunResult r = run("--mapto " + fixture("unsampled.nex"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string zeros = "[&P=0.00000,I=0.00000,D=0.00000,IC=0.00000]";
    std::vector<std::string> expected = {zeros, "[&P=0.70000,I=0.00000,D=0.00000,IC=0.23580]", zeros};
    EXPECT_EQ(commentsOf(treeOf(dir.file("out-mapped.tre"))), expected);
}

TEST_F(ListRun, MergedFileAsMaptoGivesTheSameComments) {
    ASSERT_EQ(run("").status, 0);
    // A different outfile name keeps the first run's out-merged.tre in place, since it is the
    // input here.
    test::RunResult r = runQesta(dir.path(), "--listfile genes.txt --outfile again --mapto out-merged.tre");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> merged = commentsOf(treeOf(dir.file("out-merged.tre")));
    // Fixing the count keeps the next comparison from passing on two empty lists.
    EXPECT_EQ(merged.size(), 3u);
    EXPECT_EQ(commentsOf(treeOf(dir.file("again-mapped.tre"))), merged);
}

struct BadMapto {
    const char* file;
    std::string message;  // {file} stands for the mapto file's path
};

TEST_F(ListRun, BadMaptoFileIsReportedAndMergedFileStays) {
    const BadMapto cases[] = {
        {"notrees.nex", "Found no tree description in mapto file {file}\n"},
        {"fivetaxa.nex", "A tree description in file {file} has 5 taxa, but the tree files define 6\n"},
    };
    for (const BadMapto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = fixture(c.file);
        test::RunResult r = run("--mapto " + path);
        std::string message = c.message;
        // The 6 is the length of {file}. Each message has to contain that mark, since replace
        // throws when find returns npos.
        message.replace(message.find("{file}"), 6, path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(treeOf(dir.file("out-merged.tre")), merged_tree);
        EXPECT_FALSE(fileExists(dir.file("out-mapped.tre")));
    }
}

struct SingleRun {
    const char* file;
    const char* options;
    std::string tree;
};

TEST(SingleFileRun, MajruleTree) {
    const SingleRun cases[] = {
        // {4,5} in every tree; {2,3} and {3,4,5} in exactly half: left out.
        {"half.nex", "",
         "(1:1.00000,(4:1.00000,5:1.00000)[&P=1.00000,I=0.00000,D=0.00000,IC=1.00000]:1.00000,"
         "3:1.00000,2:1.00000):1.00000"},
        // No clade but the ingroup above one half: a star.
        {"star.nex", "", "(1:1.00000,5:1.00000,4:1.00000,3:1.00000,2:1.00000):1.00000"},
        {"rooted.nex", "--rooted",
         "((3:1.00000,4:1.00000)[&P=0.75000,I=0.00000,D=0.00000,IC=0.18872]:1.00000,"
         "(1:1.00000,2:1.00000)[&P=0.75000,I=0.00000,D=0.00000,IC=0.18872]:1.00000):1.00000"},
    };
    for (const SingleRun& c : cases) {
        SCOPED_TRACE(c.file);
        // A directory for each case keeps one run's out-majrule.tre from being read as the next
        // one's.
        TempDir dir;
        test::RunResult r = runQesta(dir.path(), "--treefile " + fixture(c.file) + " --outfile out " + c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(treeOf(dir.file("out-majrule.tre")), c.tree);
        // The report must not contain these words for any case, including the one whose consensus
        // is a star.
        EXPECT_EQ(readFile(dir.file("out.txt")).find("star tree"), std::string::npos);
    }
}

}  // namespace
}  // namespace qesta
