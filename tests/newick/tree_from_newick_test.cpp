/*
 * Exercises reading a Newick text into a TreeManip<Node> and checks the outcome mostly through one
 * string: the tree written back bare, or the message of the XQesta that refused it. A root_at of 0
 * reads the text as rooted; another value is the taxon that becomes the root. Taxa count from 1 in
 * the text and from 0 in Node::_number. A read can depend on the one before it, because a
 * TreeManip keeps its tree for reuse and a refusal drops it, so the tests choose with care between
 * a fresh TreeManip and a shared one.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "newick/newick_scan.hpp"
#include "newick/newick_writer.hpp"
#include "newick/tree_from_newick.hpp"
#include "tree/tree_manip.hpp"
#include "util/error.hpp"

using qesta::buildFromNewick;
using qesta::buildTopologyFromNewick;
using qesta::makeNewick;
using qesta::Node;
using qesta::TreeManip;
using qesta::XQesta;

namespace {

// The tree built from the description, written bare, or the error message.
std::string readAndWrite(TreeManip<Node>& tm, const std::string& newick, int root_at) {
    // A refusal becomes a result like a tree does, so one string comparison covers both and a
    // table can mix them.
    try {
        buildFromNewick(tm, newick, root_at);
    } catch (const XQesta& e) {
        return e.what();
    }
    // With precision 0 and no comments the text holds just the shape and the leaf numbers, so
    // lengths and labels can't make two results differ.
    return makeNewick(*tm._tree, 0, false);
}

struct NewickCase {
    const char* newick;
    int root_at;
    const char* result;  // bare Newick text or error message
};

// Takes the zero-based number, so taxon 3 is asked for as 2. In an unrooted tree the outgroup has
// become the root and has a child, so it is not found here: after reading at root_at 1, number 0
// gives null.
const Node* leafOf(const TreeManip<Node>& tm, int number) {
    for (const Node& nd : tm._tree->_nodes)
        if (!nd._left_child && nd._number == number)
            return &nd;
    return nullptr;
}

}  // namespace

TEST(NewickReader, BuildsAndReroots) {
    // The writer puts the outgroup first, followed by the other neighbours of the node it hangs
    // on. Reading "((1,2),3,4)" at 1 makes leaf 1 the root; the node next to it leads to 2 and to
    // the rest, (3,4), which gives "(1,2,(3,4))".
    const NewickCase cases[] = {
        {"((1,2),3,4)", 1, "(1,2,(3,4))"},
        {"(1,2,3)", 2, "(2,1,3)"},
        {"(3,(1,2),4);", 1, "(1,2,(3,4))"},
        {"(5,(4,3),(2,1))", 1, "(1,2,(5,(4,3)))"},
        {"((((1,2),3),4),5,6)", 1, "(1,2,(3,(4,(5,6))))"},
        {"((1,2),(3,4))", 0, "((1,2),(3,4))"},
        {"((1,2),(3,4)", 0, "((1,2),(3,4))"},  // the last ')' may be missing
        {"((1:0.1,2:0.2)a:0.3,(3,4)'b c')", 0, "((1,2),(3,4))"},
        {"((1,2)x,3,4)", 1, "(1,2,(3,4))"},  // internal label
        {"(1 ,2,3)", 1, "(1,2,3)"},
        {"( 1,2,3)", 1, "(1,2,3)"},
        {"(\n1,\t2,3\r)", 3, "(3,1,2)"},
        {"('1',2,3)", 1, "(1,2,3)"},
        {"(' 1',2,3)", 1, "(1,2,3)"},  // leading blank, as atoi skips it
        {"(1abc,2,3)", 1, "(1,2,3)"},  // the leading integer counts
        {"(1;,2,3)", 1, "(1,2,3)"},
    };
    for (const NewickCase& c : cases) {
        SCOPED_TRACE(c.newick);
        // A new TreeManip for each case, because a tree left by the case before would have to
        // match in leaf count and rootedness.
        TreeManip<Node> tm;
        EXPECT_EQ(readAndWrite(tm, c.newick, c.root_at), c.result);
    }
}

TEST(NewickReader, RejectsBadDescriptionsAndDropsTheTree) {
    // Positions count characters from 0: in "(1,,2,3)" the second comma is at 3. A fault noticed
    // only when the text runs out gets the length of the text, as 8 for the quote left open in
    // "('1,2,3)".
    const NewickCase cases[] = {
        {"((1,2)),3)", 1, "Internal node has only one child at position 6 in tree description"},
        {"((1,2)),3)", 0, "Internal node has only one child at position 6 in tree description"},
        {"(1,2,3))", 1, "Too many right parentheses at position 7 in tree description"},
        {"(1,2,3))", 0, "Internal node has only one child at position 7 in tree description"},
        {"(1,2,3:)", 1, "Unexpected right parenthesisat position 7 in tree description"},
        {"((1,2)(3,4),5)", 1, "Not expecting left parenthesis at position 6 in tree description"},
        {"(1,,2,3)", 1, "Unexpected comma at position 3 in tree description"},
        {"(1,2,3),4", 1, "Unexpected comma at position 7 in tree description"},
        {"(1,2),(3,4)", 0, "Unexpected comma at position 5 in tree description"},  // no sibling for the top
        {"(1::0.1,2,3)", 1, "Unexpected colon at position 3 in tree description"},
        {"(1 'x',2,3)", 1, "Not expecting node name at position 3 in tree description"},
        {"(1,2 3,4)", 0, "Unexpected node name (3) at position 5 in tree description"},
        {"(1,2,3:0.1 xy", 1, "Unexpected node name (xy) at position 13 in tree description"},
        {"(1,2a(3,4))", 1, "Unexpected left parenthesis inside node name at position 5 in tree description"},
        {"('1,2,3)", 1, "Expecting single quote to mark the end of node name at position 8 in tree description"},
        {"(1:0.5x,2,3)", 1, "Invalid branch length character (x) at position 6 in tree description"},
        {"(1:0.5|x,2,3)", 1, "Invalid branch length character (x) at position 7 in tree description"},
        {"(1,2,3", 1, "Too many nodes specified by tree description (2 nodes allocated for 2 leaves)"},
        {"((1,2)", 1, "malformed tree description (more than 2 nodes specified)"},
        {"((1,2),(3,4))", 1, "Too many nodes specified by tree description (6 nodes allocated for 4 leaves)"},
        // leaves that are not the taxa 1..n
        {"(1,2,5)", 1,
         "Leaf label (5) at position 5 in tree description is not a taxon number from 1 to 3 (the number of "
         "leaves)"},
        {"(Homo_sapiens,2,3)", 1,
         "Leaf label (Homo_sapiens) at position 1 in tree description is not a taxon number from 1 to 3 (the "
         "number of leaves)"},
        {"(0,1,2)", 1,
         "Leaf label (0) at position 1 in tree description is not a taxon number from 1 to 3 (the number of "
         "leaves)"},
        {"(1,1,2)", 1, "Taxon 1 appears more than once in tree description (again at position 3)"},
        {"('1(2,',3,4)", 1, "Taxon 2 is missing from tree description"},
        // trees the later steps could not count
        {"('1(2,',2,", 0, "Missing leaf label at position 10 in tree description"},
        {"('1(2,',(3:0.1", 0, "Internal node has only one child at position 14 in tree description"},
        {"((1,2),(3,4,5))", 1,
         "Tree description looks rooted: its outermost node has two children, so rerooting at the outgroup would "
         "leave a node with one child (read rooted trees with --rooted, or --maptorooted for the tree to map "
         "onto)"},
        {"(1,(2,3,4))", 2,
         "Tree description looks rooted: its outermost node has two children, so rerooting at the outgroup would "
         "leave a node with one child (read rooted trees with --rooted, or --maptorooted for the tree to map "
         "onto)"},
        {"(1,2,3)", 4, "no node found with index equal to 3 (the outgroup, taxon 4, is not one of the 3 taxa)"},
        // refused before a tree is made
        {"();", 1, "Expecting newick tree description to have at least 1 leaf"},
        {"1", 0, "Expecting newick tree description to have at least 1 leaf"},
        {"(1)", 1, "Tree description has a single leaf"},
        {"'1(2,'", 0, "Tree description has a single leaf"},
    };
    for (const NewickCase& c : cases) {
        SCOPED_TRACE(c.newick);
        TreeManip<Node> tm;
        EXPECT_EQ(readAndWrite(tm, c.newick, c.root_at), c.result);
        // Holds both for texts refused before a tree is made and for those refused halfway through
        // building one.
        EXPECT_FALSE(tm._tree);
    }
}

// Of the descriptions with too many nodes, those shaped as rooted binary trees are told apart.
TEST(NewickReader, TooManyNodesInTheShapeOfARootedTreeLooksRooted) {
    struct Case {
        const char* newick;
        int root_at;
        bool looks_rooted;
    };
    // An unrooted read allocates 2n-2 nodes for n leaves. "((1,2),(3,4))" gets 6 but needs 7: four
    // leaves, two inner nodes and the outermost one. "(1,2,3" also runs out, but because its last
    // leaf, with nothing after it, is not counted: 2 leaves, 2 nodes.
    const Case cases[] = {
        {"((1,2),(3,4))", 1, true},
        {"((1,2),(3,(4,5)))", 2, true},
        {"(1,2,3", 1, false},
    };
    for (const Case& c : cases) {
        TreeManip<Node> tm;
        // Handlers are tried in order, so the one for the narrower XLooksRooted has to stand
        // before the one for XQesta.
        try {
            buildTopologyFromNewick(tm, c.newick, c.root_at);
            // Each of these texts must be refused, so getting past the read is itself a failure.
            ADD_FAILURE() << c.newick << " read";
        } catch (const qesta::XLooksRooted& x) {
            EXPECT_TRUE(c.looks_rooted) << c.newick;
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix; the node counts after it are left open.
            EXPECT_EQ(std::string(x.what()).rfind("Too many nodes specified by tree description", 0), 0u);
        } catch (const XQesta& x) {
            EXPECT_FALSE(c.looks_rooted) << c.newick << ": " << x.what();
        }
    }
}

// Reading into a tree of the same size and rootedness reuses its nodes, with or
// without the leaf count first (blanks, quotes and a last leaf with nothing
// after it ask for the count); every refused description drops the tree.
TEST(NewickReader, ReusesTheTreeOnlyForTheSameSizeAndRootedness) {
    TreeManip<Node> tm;
    ASSERT_EQ(readAndWrite(tm, "((1,2),3,(4,5))", 1), "(1,2,(3,(4,5)))");
    const auto tree = tm._tree;
    // The address of the node storage shows whether the vector was allocated anew, which comparing
    // the tree alone would not.
    const Node* storage = tm._tree->_nodes.data();
    // Four spellings of one tree: rooted at 1, leaf 1 hangs next to 3, and the rest is (2,(4,5)).
    for (const char* newick : {"(((1,3),2),4,5)", "(((1, 3),2),4,5)", "((('1',3),2),4,5)", "(((1,3),2),4,5);"}) {
        EXPECT_EQ(readAndWrite(tm, newick, 1), "(1,3,(2,(4,5)))") << newick;
        ASSERT_EQ(tm._tree, tree);
        EXPECT_EQ(tm._tree->_nodes.data(), storage);
    }

    // The first three clash with the five-leaf unrooted tree in place, by count or by rootedness.
    // The last has five leaves and is unrooted, so it passes those checks and fails in the
    // parsing.
    const NewickCase refused[] = {
        {"(1,2,3,4)", 1, "Tree description has 4 leaves but earlier trees had 5"},
        {"((1,2),3,(4,5", 1, "Tree description has 4 leaves but earlier trees had 5"},  // 5 is not counted
        {"((1,2),(3,4),5)", 0, "Tree description is read as rooted, but earlier trees were unrooted"},
        {"(1,2,3,4,5,)", 1, "Unexpected right parenthesisat position 11 in tree description"},
    };
    for (const NewickCase& c : refused) {
        SCOPED_TRACE(c.newick);
        // Read again for each case, since the refusal before it dropped the tree and there would
        // be nothing left to clash with.
        ASSERT_EQ(readAndWrite(tm, "((1,2),3,(4,5))", 1), "(1,2,(3,(4,5)))");
        EXPECT_EQ(readAndWrite(tm, c.newick, c.root_at), c.result);
        EXPECT_FALSE(tm._tree);
    }
    // Four leaves and rooted, unlike all the trees before: accepted because the last refusal left
    // no tree to compare with.
    EXPECT_EQ(readAndWrite(tm, "((1,2),(3,4))", 0), "((1,2),(3,4))");  // a new tree after an error
    // This text differs from the tree in place in leaf count too, 5 against 4; the rootedness is
    // what gets reported.
    EXPECT_EQ(readAndWrite(tm, "(1,2,3,4,5)", 1),
              "Tree description is read as unrooted, but earlier trees were rooted");
}

TEST(NewickReader, ReadsEdgeLengthsAsAtof) {
    struct Case {
        const char* length;
        double value;
    };
    // After a '|' the reading starts over, so the last part counts: "0.5|0.7" gives 0.7, and "1|"
    // gives 0 because its last part is empty. Otherwise the longest numeric start counts, so
    // "1.2.3" gives 1.2.
    const Case cases[] = {
        {"0.5", 0.5},
        {"1e-3", 0.001},
        {"+.25", 0.25},
        {"0.5|0.7", 0.7},
        {"0.5||0.25", 0.25},
        {"1|", 0.0},
        {"1.5e", 1.5},
        {"-2E1", -20.0},
        {"1.2.3", 1.2},
        {"e", 0.0},
        {"0.01234567", 0.01234567},
        {"1.234567e-02", 0.01234567},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TreeManip<Node> tm;
        // The length goes on taxon 3, not on the outgroup, whose length would move to another node
        // in the rerooting.
        buildFromNewick(tm, std::string("(1,2,3:") + c.length + ")", 1);
        // Compared exactly, so a conversion that is off in the last bit fails; both spellings of
        // 0.01234567 must give the same double.
        EXPECT_EQ(leafOf(tm, 2)->_edge_length, c.value);
    }
}

TEST(NewickReader, KeepsEveryEdgeLengthOnItsEdgeWhenRerooting) {
    TreeManip<Node> tm;
    buildFromNewick(tm, "(1:0.5,2:1e-3,3:+.25)", 1);
    // The preorder leaves the root out and starts with its child, so the root is reached as that
    // child's parent.
    const Node* root = tm._tree->_preorder.front()->_parent;
    EXPECT_EQ(root->_number, 0);
    EXPECT_EQ(root->_edge_length, 0.0);  // the old root's
    // A length belongs to the edge above its node. Once leaf 1 is the root, its edge lies above
    // the old outermost node, so the 0.5 moves there and the root takes over that node's 0.
    EXPECT_EQ(root->_left_child->_edge_length, 0.5);
    EXPECT_EQ(leafOf(tm, 1)->_edge_length, 0.001);
    EXPECT_EQ(leafOf(tm, 2)->_edge_length, 0.25);
    // The edge between the root and its child is written twice, after the outgroup's label and
    // after the last parenthesis.
    EXPECT_EQ(makeNewick(*tm._tree, 5, false), "(1:0.50000,2:0.00100,3:0.25000):0.50000");
}

TEST(NewickReader, UsesEveryAllocatedNode) {
    struct Case {
        const char* newick;
        int root_at;
        size_t nodes;
    };
    // Unrooted trees take 2n-2 nodes, as 4 for three leaves. Rooted ones take 2n: for four leaves
    // that is the leaves, two inner nodes, the outermost node and a root above it, 8 in all. These
    // counts are for fully resolved trees; a polytomy needs fewer.
    const Case cases[] = {
        {"(1,2,3)", 2, 4},
        {"((1,2),(3,4))", 0, 8},
        {"((1,2),3,(4,5))", 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newick);
        TreeManip<Node> tm;
        buildFromNewick(tm, c.newick, c.root_at);
        const auto& nodes = tm._tree->_nodes;
        EXPECT_EQ(nodes.size(), c.nodes);
        EXPECT_EQ(tm._tree->_preorder.size(), c.nodes - 1);  // all but the root
        // Only the root may lack a parent; another node without one would be allocated but never
        // attached.
        for (const Node& nd : nodes)
            EXPECT_TRUE(nd._parent || &nd == tm._tree->_preorder.front()->_parent);
    }
}

TEST(NewickReader, KeepsLabelsInNames) {
    TreeManip<Node> tm;
    // The quoted label '2 x' serves twice: its leading integer makes the leaf taxon 2, and its
    // full text, without the quotes, becomes the name.
    buildFromNewick(tm, "(((1,'2 x'),3)'in ner',4,5)", 1);
    EXPECT_EQ(leafOf(tm, 1)->_name, "2 x");
    // Number 3 is taxon 4, and the name keeps the number as written in the text.
    EXPECT_EQ(leafOf(tm, 3)->_name, "4");
    bool found = false;
    for (const Node* nd : tm._tree->_preorder)
        found = found || nd->_name == "in ner";
    EXPECT_TRUE(found);
}

namespace {

// A random tree over taxa 1..n with some polytomies and edge lengths.
std::string randomNewick(unsigned n, bool rooted, std::mt19937& rng) {
    // Holds the pieces not yet joined. Each taxon is in exactly one of them at every step, so the
    // finished text has each taxon once.
    std::vector<std::string> clades;
    for (unsigned t = 1; t <= n; ++t)
        clades.push_back(std::to_string(t) + (rng() % 3 == 0 ? ":0.5" : ""));
    const size_t top = rooted ? 1 : 3;
    while (clades.size() > top) {
        // Joins two pieces, or three about one time in four. Joining k pieces lowers their number
        // by k-1, so the cap keeps it from falling below top: with 4 pieces left and top 3, k can
        // be only 2.
        size_t k = std::min<size_t>(2 + (rng() % 4 == 0), clades.size() + 1 - top);
        std::string clade = "(";
        for (size_t i = 0; i < k; ++i) {
            // Moving the chosen piece to the back lets pop_back remove it, so it can't be picked
            // again for this clade.
            std::swap(clades[rng() % clades.size()], clades.back());
            clade += (i ? "," : "") + clades.back();
            clades.pop_back();
        }
        clades.push_back(clade + ")" + (rng() % 3 == 0 ? ":1e-2" : ""));
    }
    // In a rooted tree the last join has already made the outermost node; an unrooted one still
    // needs parentheses around its three remaining pieces.
    return rooted ? clades[0] : "(" + clades[0] + "," + clades[1] + "," + clades[2] + ")";
}

}  // namespace

// Descriptions with a few characters inserted, deleted or replaced: each is
// refused with a message, or gives a tree with every taxon once, no node with a
// single child, and a Newick text that reads back the same.
TEST(NewickReader, DamagedDescriptionsAreRefusedOrGiveSoundTrees) {
    // A fixed seed gives the same texts on every run, so a failing one comes up again.
    std::mt19937 rng(17);
    const std::string damage = "(),:127 'x;|e0";
    for (int k = 0; k < 20000; ++k) {
        const bool rooted = rng() % 2;
        const unsigned n = 3 + static_cast<unsigned>(rng() % 5);
        std::string newick = randomNewick(n, rooted, rng);
        // None, one or two edits, so about a third of the texts stay undamaged and the plain path
        // is tried as well.
        for (auto m = rng() % 3; m > 0; --m) {
            // The text can't be empty here: the shortest start, "(1,2,3)", has seven characters,
            // and at most one has been erased before this.
            size_t p = rng() % newick.size();
            char c = damage[rng() % damage.size()];
            if (rng() % 3 == 0)
                newick.erase(p, 1);
            else if (rng() % 2)
                newick.insert(p, 1, c);
            else
                newick[p] = c;
        }
        // Goes up to n+1, an outgroup beyond the n taxa, so that refusal is met too.
        const int root_at = rooted ? 0 : static_cast<int>(1 + rng() % (n + 1));
        SCOPED_TRACE(newick + " at " + std::to_string(root_at));

        // A tree of n leaves in place reads it alike when the leaf count is n.
        TreeManip<Node> reused;
        // Only the leaf count and rootedness of this tree matter to the next read, so outgroup 1
        // will do whatever root_at is.
        buildFromNewick(reused, randomNewick(n, rooted, rng), rooted ? 0 : 1);
        const unsigned count = qesta::countNewickLeaves(newick);
        TreeManip<Node> tm;
        const std::string fresh = readAndWrite(tm, newick, root_at);
        // With fewer than two leaves the text is refused before it is compared with the tree in
        // place, so the message is the same as without one.
        if (count == n || count < 2)
            EXPECT_EQ(readAndWrite(reused, newick, root_at), fresh);
        else
            EXPECT_EQ(readAndWrite(reused, newick, root_at), "Tree description has " + std::to_string(count) +
                                                                 " leaves but earlier trees had " + std::to_string(n));
        if (!tm._tree)
            continue;
        std::set<int> taxa;
        // An unrooted tree's outgroup is its root, which the preorder leaves out, so its number is
        // added by hand.
        if (root_at != 0)
            taxa.insert(tm._tree->_preorder.front()->_parent->_number);
        for (const Node* nd : tm._tree->_preorder) {
            if (!nd->_left_child)
                taxa.insert(nd->_number);
            else
                ASSERT_NE(nd->_left_child->_right_sib, nullptr);
        }
        // With the two checks below this proves the leaves complete: n different whole numbers
        // from 0 to n-1 can only be all of them.
        ASSERT_EQ(taxa.size(), tm._tree->_nleaves);
        ASSERT_EQ(*taxa.begin(), 0);
        ASSERT_EQ(*taxa.rbegin(), static_cast<int>(tm._tree->_nleaves) - 1);
        TreeManip<Node> again;
        // The written text already has the outgroup first, so reading it at the same root_at must
        // change nothing.
        ASSERT_EQ(readAndWrite(again, fresh, root_at), fresh);
    }
}

// Counting reads skip edge-length conversion and leaf names: the same trees and
// the same errors as a full read, also when one TreeManip reads them in turn.
TEST(NewickReader, TopologyReadMatchesFullRead) {
    const char* descriptions[] = {
        "((1:1.5e-02,2:0.25),3:1,(4:2E1,5:+.5)):0.1",
        "((5,4),3,(2,1))",
        "((1:0.5|0.7,2),3,(4,5))",
        "((1:0.5x,2),3,(4,5))",
        "((1:,2),3,(4,5))",
        "((1,2)name:3e-1,3,(4,5))",
        "((1,'2'),3,(4,5))",
        "((1,2),3,(4,5)",
        "((1,2),3,(4,5)))",
        "((1,2),3 x,(4,5))",
        "((1,2),6,(4,5))",
        "((1,2),1,(4,5))",
        "((1,2),0x3,(4,5))",
        "((1,2),(4,5))",
        "((1 ,2) , 3,(4,5));",
        "((1,2),3,(4,5:1.23456789012345678901234e-3))",
    };
    // Each reader keeps one TreeManip through the whole list, so a read may find the tree of the
    // one before or, after a refusal, none. Both go through the same history, which keeps their
    // results comparable.
    TreeManip<Node> full;
    TreeManip<Node> topology;
    for (const char* newick : descriptions) {
        SCOPED_TRACE(newick);
        std::string expected = readAndWrite(full, newick, 1);
        std::string got;
        // The steps of readAndWrite with the topology read in place of the full one. A malformed
        // length such as "0.5x" must still be refused here, although no length is converted.
        try {
            buildTopologyFromNewick(topology, newick, 1);
            got = makeNewick(*topology._tree, 0, false);
        } catch (const XQesta& e) {
            got = e.what();
        }
        EXPECT_EQ(got, expected);
    }
}
