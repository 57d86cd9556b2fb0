// Whole runs of the qesta binary on tree descriptions that the Newick reader
// must refuse, and on deep trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "test_util.hpp"

using qesta::test::nexusTreeFile;
using qesta::test::runQesta;
using qesta::test::TempDir;
using qesta::test::writeFile;

namespace {

// The outermost node has three children, the unrooted form, which is why --rooted must refuse this
// tree.
const char* const kGoodTree = "(1,2,(3,(4,5)))";

}  // namespace

TEST(TreeReadingRun, BadDescriptionsStopTheRunWithTheirMessage) {
    // The last tree of a case is the faulty one, unless the fault lies in args. The err text
    // leaves out the "ERROR: " that the check puts in front.
    struct Case {
        std::vector<std::string> trees;  // of the 5-taxon file a.tre
        std::string args;
        std::string err;
    };
    const std::string looks_rooted =
        "Tree description looks rooted: its outermost node has two children, so rerooting at the outgroup would "
        "leave a node with one child (read rooted trees with --rooted, or --maptorooted for the tree to map onto)";
    // Positions count from 0: in (1,2,(3,5)) the characters before the 5 are numbers 0 to 7, so
    // the 5 is at position 8. That tree has four leaves, so 5 is out of range although the
    // translate statement defines it.
    const Case cases[] = {
        {{"(1,2,(3,5))"},
         "",
         "Leaf label (5) at position 8 in tree description is not a taxon number from 1 to 4 (the number of "
         "leaves)"},
        {{kGoodTree, "(1,2,(3,5))"}, "", "Tree description has 4 leaves but earlier trees had 5"},
        {{"(1,2,(3,3),5)"}, "", "Taxon 3 appears more than once in tree description (again at position 8)"},
        {{"(A,2,(3,4),5)"},
         "",
         "Leaf label (A) at position 1 in tree description is not a taxon number from 1 to 5 (the number of "
         "leaves)"},
        {{"(1)"}, "", "Tree description has a single leaf"},
        {{"((1,2),(3,4,5))"}, "", looks_rooted},
        {{kGoodTree},
         "--outgroup 6",
         "no node found with index equal to 5 (the outgroup, taxon 6, is not one of the 5 taxa)"},
        {{"((1,2),(3,4,5))"}, "--rooted", "Expecting all input trees to be binary, but found a polytomy"},
        {{kGoodTree},
         "--rooted",
         "Expecting all input trees to be binary, but found a polytomy (the trees look unrooted: leave out "
         "--rooted)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trees.back() + " " + c.args);
        TempDir dir;
        writeFile(dir.file("a.tre"), nexusTreeFile(5, c.trees));
        auto r = runQesta(dir.path(), "--treefile a.tre --outfile out " + c.args);
        EXPECT_EQ(r.status, 1);
        // The whole of standard error is compared, so a second message or a missing line end fails
        // as well.
        EXPECT_EQ(r.err, "ERROR: " + c.err + "\n");
    }
}

// Trees after the first are read straight into their clades where they can
// be; a faulty one must still stop the run as it would after any built tree.
TEST(TreeReadingRun, FaultsAfterReadTreesGiveTheMessageOfTheBuiltWay) {
    // Here err is the full line with any "ERROR: " in it, because one of the messages comes
    // without that word. An empty err means the run must succeed.
    struct Case {
        std::string tree;
        std::string args;
        std::string err;
    };
    const Case cases[] = {
        {"(1,2,(3,5))", "", "ERROR: Tree description has 4 leaves but earlier trees had 5"},
        {"(1,2,(3,(4,5,6)))", "",
         "Tree description in file a.tre uses taxon number 6, which its translate statement does not define"},
        {"(1,2,(3,3),5)", "", "ERROR: Taxon 3 appears more than once in tree description (again at position 8)"},
        {"(1,(2,3,4),5)", "", "ERROR: Expecting all input trees to be binary, but found a polytomy"},
        {"(1:0.5x,2,(3,(4,5)))", "", "ERROR: Invalid branch length character (x) at position 6 in tree description"},
        {"((1,2),(3,(4,5)))", "",
         "ERROR: Too many nodes specified by tree description (8 nodes allocated for 5 leaves) (the trees look "
         "rooted: read them with --rooted)"},
        {"((1,2),(3,4),5)", "--rooted",
         "ERROR: Expecting all input trees to be binary, but found a polytomy (the trees look unrooted: leave out "
         "--rooted)"},
        {"((1,2),(3,4,5))", "--rooted", "ERROR: Expecting all input trees to be binary, but found a polytomy"},
        // Not plain, but sound: counted the built way.
        {"(1,2,(3,(4,5))", "", ""},
        {"(1,2,(3,(4,5)))x", "", ""},
        {"(1,2,(3,(4, 5)))", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree + " " + c.args);
        const bool rooted = c.args.find("--rooted") != std::string::npos;
        // The leading trees must suit the mode, or the run would stop at them and never reach the
        // tree under test.
        const std::string good = rooted ? "((1,2),(3,(4,5)))" : kGoodTree;
        TempDir dir;
        // The tree under test comes third, so that sound trees have been read before it.
        writeFile(dir.file("a.tre"), nexusTreeFile(5, {good, good, c.tree}));
        auto r = runQesta(dir.path(), "--treefile a.tre --outfile out " + c.args);
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(r.err, c.err.empty() ? "" : c.err + "\n");
        if (c.err.empty()) {
            // A tree written in an unusual way must be counted and not passed over: two good ones
            // and this one make 3.
            EXPECT_NE(r.out.find("Read 3 trees from tree file a.tre"), std::string::npos);
        }
    }
}

TEST(TreeReadingRun, TreeFilesWithDifferentLeafCountsStopTheRun) {
    TempDir dir;
    writeFile(dir.file("a.tre"), nexusTreeFile(5, {kGoodTree}));
    // The translate statement still names five taxa, so the files agree on their taxa and only the
    // leaf count of the tree differs.
    writeFile(dir.file("b.tre"), nexusTreeFile(5, {"(1,2,(3,4))"}));
    writeFile(dir.file("list"), "a.tre b.tre\n");
    auto r = runQesta(dir.path(), "--listfile list --outfile out");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: Tree description has 4 leaves but earlier trees had 5\n");
}

// Caterpillars of 5,000 taxa: the first has the outgroup at the bottom, 4,998
// levels down; the others are random relabellings.
TEST(TreeReadingRun, CaterpillarsOfFiveThousandTaxa) {
    const unsigned n = 5000;
    std::vector<unsigned> order(n);
    std::iota(order.begin(), order.end(), 1u);
    // The seed is fixed so that a failure can be repeated.
    std::mt19937 rng(3);
    std::vector<std::string> trees;
    for (int i = 0; i < 3; ++i) {
        // For n = 5 and order 1 to 5 the result is (((1,2),3),4,5). There are n - 2 = 3 opening
        // brackets; the loop closes two of them, after 2 and after 3, and the last step adds 4 and
        // 5 and closes the third. The outermost node thus has three children, as an unrooted tree
        // needs.
        std::string newick = std::string(n - 2, '(') + std::to_string(order[0]);
        for (unsigned k = 1; k < n - 2; ++k)
            newick += "," + std::to_string(order[k]) + ")";
        trees.push_back(newick + "," + std::to_string(order[n - 2]) + "," + std::to_string(order[n - 1]) + ")");
        // Shuffling after the tree is stored leaves the first one in the order 1 to n, with taxon
        // 1 in the deepest pair.
        std::shuffle(order.begin(), order.end(), rng);
    }
    TempDir dir;
    writeFile(dir.file("deep.tre"), nexusTreeFile(n, trees));
    auto r = runQesta(dir.path(), "--treefile deep.tre --outfile out");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Read 3 trees from tree file deep.tre\n"), std::string::npos) << r.out;
}

// A translate statement that names no taxa leaves the numbering to the next file.
TEST(TreeReadingRun, FirstFileWithoutTaxaLeavesTheNumberingToTheNext) {
    TempDir dir;
    // This file has neither taxa nor trees, yet it must be read without an error and reported with
    // 0 trees.
    writeFile(dir.file("a.tre"), "#NEXUS\nbegin trees;\n translate;\nend;\n");
    writeFile(dir.file("b.tre"), nexusTreeFile(5, {kGoodTree, "(1,3,(2,(4,5)))"}));
    writeFile(dir.file("c.tre"), nexusTreeFile(5, {kGoodTree}));
    // The first two files form one entry and c.tre another, so the numbering found in b.tre has to
    // serve both entries.
    writeFile(dir.file("list"), "a.tre+b.tre c.tre\n");
    auto r = runQesta(dir.path(), "--listfile list --outfile out");
    EXPECT_EQ(r.status, 0) << r.err;
    // The two lines are searched as one text, which also fixes the order in which the files are
    // read.
    EXPECT_NE(r.out.find("Read 0 trees from tree file a.tre\nRead 2 trees from tree file b.tre\n"), std::string::npos)
        << r.out;
}
