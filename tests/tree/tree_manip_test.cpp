/*
 * Tests how TreeManip builds, reroots and renumbers trees. Trees come from Newick text or from a
 * vector of splits, and the results are checked through node links, splits and the text makeNewick
 * writes. A root number above 0 names the taxon whose leaf becomes the root; 0 asks for a rooted
 * tree, which gets an extra root node above the real one. Rerooting returns the new root, which
 * must then go to refreshPreorder before the preorder and splits are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "newick/newick_writer.hpp"
#include "newick/tree_from_newick.hpp"
#include "tree/split_helpers.hpp"
#include "tree/tree_manip.hpp"
#include "util/error.hpp"

using qesta::buildFromNewick;
using qesta::makeNewick;
using qesta::Node;
using qesta::Split;
using qesta::Tree;
using qesta::TreeManip;
using qesta::XQesta;
using qesta::test::ofTaxa;

namespace {

// The preorder leaves the root out and begins with its only child, so the root is reached through
// that child's parent. The preorder must not be empty.
Node* rootOf(const TreeManip<Node>& tm) { return tm._tree->_preorder.front()->_parent; }

// Clades of the internal nodes below the root's child, sorted.
std::vector<Split> innerClades(const TreeManip<Node>& tm) {
    // The first node is skipped because its clade is the whole ingroup, which says nothing about
    // the tree's shape. Sorting lets trees with differently ordered children compare equal.
    std::vector<Split> clades;
    for (const Node* nd : tm._tree->_preorder)
        if (nd->_left_child && nd != tm._tree->_preorder.front())
            clades.push_back(nd->_split);
    std::sort(clades.begin(), clades.end());
    return clades;
}

// Returns a text that matches no expected message when nothing is thrown, so the caller's
// comparison fails readably. Exceptions of other types pass through.
std::string errorOf(TreeManip<Node>& tm, const std::vector<Split>& splits, int root_at) {
    try {
        tm.buildFromSplitVector(splits, root_at);
    } catch (const XQesta& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(Node, StartsEmptyAndClearKeepsNameCommentAndSplit) {
    auto expectUnlinked = [](const Node& nd) {
        EXPECT_EQ(nd._left_child, nullptr);
        EXPECT_EQ(nd._right_sib, nullptr);
        EXPECT_EQ(nd._parent, nullptr);
        EXPECT_EQ(nd._number, 0);
        EXPECT_EQ(nd._edge_length, 0.0);
    };
    Node nd;
    expectUnlinked(nd);
    EXPECT_EQ(nd._name, "");
    EXPECT_EQ(nd._comment, "");
    EXPECT_EQ(nd._split.ntax(), 4u);
    EXPECT_EQ(nd._split.words(), std::vector<uint64_t>{0});

    // The links only have to be non-null to show that clear resets them, so the node can point to
    // itself.
    nd._left_child = nd._right_sib = nd._parent = &nd;
    nd._number = 7;
    nd._edge_length = 2.5;
    nd._name = "a";
    nd._comment = "[&x]";
    nd._split.setBit(2);
    nd.clear();
    expectUnlinked(nd);
    EXPECT_EQ(nd._name, "a");
    EXPECT_EQ(nd._comment, "[&x]");
    EXPECT_TRUE(nd._split.isBitSet(2));
}

TEST(TreeManip, StartsWithoutATree) {
    TreeManip<Node> tm;
    EXPECT_FALSE(tm._tree);
}

TEST(Preorder, NumbersInternalNodesInReverseAndPolarizesSplits) {
    TreeManip<Node> tm;
    buildFromNewick(tm, "((1,2),3,4)", 1);
    const auto& preorder = tm._tree->_preorder;
    Node* root = rootOf(tm);
    // Numbers are zero-based: the leaf of taxon 1 is the root and has number 0.
    EXPECT_EQ(root->_number, 0);
    EXPECT_EQ(root->_left_child->_right_sib, nullptr);

    // The root's child holds leaf 1 and then the former outer node with leaves 2 and 3.
    const Node* child = root->_left_child;
    EXPECT_EQ(child->_left_child->_number, 1);
    const Node* outer = child->_left_child->_right_sib;
    EXPECT_EQ(outer->_right_sib, nullptr);
    EXPECT_EQ(outer->_left_child->_number, 2);
    EXPECT_EQ(outer->_left_child->_right_sib->_number, 3);

    // Leaves hold 0 to 3 and internal nodes are numbered from 4 while walking the preorder
    // backwards: outer comes first with 4, then child with 5. A parent thus has a higher number
    // than the internal nodes below it.
    EXPECT_EQ(child->_number, 5);
    EXPECT_EQ(outer->_number, 4);
    // Splits describe the side away from the root leaf. The text groups 1 and 2, but with taxon 1
    // at the root that same edge is stored as {3, 4}.
    EXPECT_EQ(child->_split.createPatternRepresentation(), "-***");
    EXPECT_EQ(outer->_split.createPatternRepresentation(), "--**");
    for (const Node* nd : preorder)
        EXPECT_FALSE(nd->_split.isBitSet(0));
    EXPECT_EQ(preorder, (std::vector<Node*>{preorder[0], preorder[1], preorder[2], preorder[3], preorder[4]}));
    EXPECT_EQ(preorder[2], outer);
}

TEST(Preorder, RootedTreesNumberFromBeyondTheExtraRoot) {
    TreeManip<Node> tm;
    buildFromNewick(tm, "((1,2),(3,4))", 0);
    Node* root = rootOf(tm);
    EXPECT_EQ(root, &tm._tree->_nodes[0]);
    // The extra root takes 4, the first number after leaves 0 to 3. The backward walk then gives 5
    // to (3,4), 6 to (1,2) and 7 to the real root.
    EXPECT_EQ(root->_number, 4);
    const Node* real_root = root->_left_child;
    EXPECT_EQ(real_root->_number, 7);
    EXPECT_EQ(real_root->_left_child->_number, 6);
    EXPECT_EQ(real_root->_left_child->_right_sib->_number, 5);
    EXPECT_EQ(real_root->_split.createPatternRepresentation(), "****");
    EXPECT_EQ(root->_split.createPatternRepresentation(), "****");
}

TEST(Preorder, NullRootLeavesAnEmptyPreorder) {
    TreeManip<Node> tm;
    buildFromNewick(tm, "(1,2,3)", 1);
    tm.refreshPreorder(nullptr);
    EXPECT_TRUE(tm._tree->_preorder.empty());
}

TEST(Reroot, AtTheRootChangesNothingAndUnknownNumbersAreErrors) {
    TreeManip<Node> tm;
    buildFromNewick(tm, "((1,2),3,4)", 1);
    Node* root = rootOf(tm);
    // Number 0 is already the root, so the same node comes back and the tree below it is
    // unchanged.
    EXPECT_EQ(tm.rerootAtNodeNumber(0), root);
    tm.refreshPreorder(root);
    EXPECT_EQ(makeNewick(*tm._tree, 0, false), "(1,2,(3,4))");

    struct Case {
        int number;
        const char* message;
    };
    // With four leaves, 4 is the first internal node. The second message counts nodes from one and
    // so says 5, while the first repeats the number as given.
    const Case cases[] = {
        {17, "no node found with index equal to 17"},
        {4, "cannot currently root trees at internal nodes (e.g. node 5)"},
    };
    for (const Case& c : cases) {
        try {
            tm.rerootAtNodeNumber(c.number);
            ADD_FAILURE() << "no error for " << c.number;
        } catch (const XQesta& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Reroot, MovesTheRootToAnotherLeafKeepingEdges) {
    TreeManip<Node> tm;
    buildFromNewick(tm, "((1:1,2:2):5,3:3,(4:4,5:6):7)", 1);
    EXPECT_EQ(makeNewick(*tm._tree, 1, false), "(1:1.0,2:2.0,(3:3.0,(4:4.0,5:6.0):7.0):5.0):1.0");
    // Number 4 is taxon 5. A length belongs to the edge above its node, so lengths move where
    // parent and child swap roles: the 7 that stood on (4,5) now stands on the group of 1, 2 and
    // 3.
    tm.refreshPreorder(tm.rerootAtNodeNumber(4));
    // The edge between the root leaf and its child appears twice in the text, here as the 6.0
    // after taxon 5 and the 6.0 at the end.
    EXPECT_EQ(makeNewick(*tm._tree, 1, false), "(5:6.0,4:4.0,(3:3.0,(2:2.0,1:1.0):5.0):7.0):6.0");
    EXPECT_EQ(rootOf(tm)->_left_child->_split.createPatternRepresentation(), "****-");
}

TEST(TreesFromSplits, BuildsTheExpectedTrees) {
    struct Case {
        std::vector<Split> splits;
        int root_at;
        const char* newick;
    };
    // Nested splits may come in either order: {2, 3, 4} is given before {3, 4} in the fifth case,
    // {1, 2} before {1, 2, 3} in the last.
    const Case cases[] = {
        {{ofTaxa(4, {2, 3})}, 1, "(1,(2,3),4)"},
        {{ofTaxa(4, {2, 3, 4}), ofTaxa(4, {2, 3})}, 1, "(1,(2,3),4)"},  // the whole ingroup is skipped
        {{ofTaxa(3, {1, 2})}, 0, "((1,2),3)"},
        {{ofTaxa(3, {1, 2, 3})}, 0, "(3,2,1)"},  // the star
        {{ofTaxa(6, {2, 3, 4}), ofTaxa(6, {5, 6}), ofTaxa(6, {3, 4})}, 1, "(1,(5,6),(2,(3,4)))"},
        {{ofTaxa(5, {1, 2}), ofTaxa(5, {1, 2, 3}), ofTaxa(5, {4, 5})}, 0, "((4,5),(3,(1,2)))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newick);
        TreeManip<Node> tm;
        tm.buildFromSplitVector(c.splits, c.root_at);
        EXPECT_EQ(makeNewick(*tm._tree, 0, false), c.newick);
        EXPECT_EQ(tm._tree->_is_rooted, c.root_at == 0);
    }
}

TEST(TreesFromSplits, ResolvedTreesUseEveryNode) {
    TreeManip<Node> tm;
    tm.buildFromSplitVector({ofTaxa(3, {1, 2})}, 0);
    // Three leaves, the (1,2) node, the real root and the extra root make six nodes; the preorder
    // leaves out the extra root.
    EXPECT_EQ(tm._tree->_nodes.size(), 6u);
    EXPECT_EQ(tm._tree->_preorder.size(), 5u);
    // Holding the old tree keeps its memory in use, so a new tree cannot land at the same address
    // and look like the old one.
    auto previous = tm._tree;
    tm.buildFromSplitVector({ofTaxa(3, {2, 3})}, 0);
    EXPECT_NE(tm._tree, previous);
    EXPECT_EQ(makeNewick(*tm._tree, 0, false), "((2,3),1)");
}

TEST(TreesFromSplits, AnnotatesEachAddedNode) {
    // The _ic of 0.3 does not show in the text: this split, with probability 1, is written with
    // IC=1.00000. The other one keeps its default of -1.
    Split certain = ofTaxa(5, {2, 3});
    certain._prob = 1.0;
    certain._info = 0.5;
    certain._ic = 0.3;
    Split likely = ofTaxa(5, {4, 5});
    likely._prob = 0.8;
    likely._info = 1.25;
    likely._dissonance = 0.5;
    TreeManip<Node> tm;
    tm.buildFromSplitVector({likely, certain}, 1);
    EXPECT_EQ(makeNewick(*tm._tree, 5, true),
              "(1:1.00000,(4:1.00000,5:1.00000)[&P=0.80000,I=1.25000,D=0.50000,IC=-1.00000]:1.00000,"
              "(2:1.00000,3:1.00000)[&P=1.00000,I=0.50000,D=0.00000,IC=1.00000]:1.00000):1.00000");
}

TEST(TreesFromSplits, RejectsEmptyAndTooSmallSplits) {
    Split none;
    // A new split covers four taxa, so it has to be resized to reach the error for none.
    none.resize(0);
    TreeManip<Node> tm;
    EXPECT_EQ(errorOf(tm, {}, 1), "Tried to build tree from zero-length split vector");
    EXPECT_EQ(errorOf(tm, {none}, 1), "Expecting splits in supplied split_vect to have at least 1 taxon");
    EXPECT_EQ(errorOf(tm, {ofTaxa(2, {1})}, 0),
              "TreeManip<T>::buildFromSplitVector expected splits to contain at least 3 taxa, but found 2 instead");

    // buildStarTree is called directly here, so the test supplies the tree it works on.
    tm._tree = std::make_shared<Tree<Node>>();
    try {
        tm.buildStarTree(2, 0);
        ADD_FAILURE() << "no error";
    } catch (const XQesta& e) {
        EXPECT_STREQ(e.what(),
                     "TreeManip<T>::buildStarTree expected splits to contain at least 3 taxa, but found 2 instead");
    }
}

// Reading a tree, building it again from its clades and reading the written
// text gives the same clades back.
TEST(TreesFromSplits, RebuildTheTreesTheyCameFrom) {
    const std::pair<const char*, int> trees[] = {
        {"((1,2),3,(4,5))", 1},
        {"(3,((5,1),(2,4)),(6,(7,8)))", 5},
        {"((1,(2,3,4)),(5,6),7,8)", 8},
        {"(((1,2),(3,4)),((5,6),(7,8)))", 0},
        {"((9,(1,2)),(3,(4,(5,(6,(7,8))))))", 0},
    };
    for (const auto& [newick, root_at] : trees) {
        SCOPED_TRACE(newick);
        TreeManip<Node> read;
        buildFromNewick(read, newick, root_at);
        std::vector<Split> clades = innerClades(read);
        TreeManip<Node> built;
        built.buildFromSplitVector(clades, root_at);
        TreeManip<Node> reread;
        // The same root_at is used for each build, so splits are taken from the same side and the
        // clades can be compared directly.
        buildFromNewick(reread, makeNewick(*built._tree, 0, false), root_at);
        EXPECT_EQ(innerClades(built), clades);
        EXPECT_EQ(innerClades(reread), clades);
    }
}

// Nothing recurses: a caterpillar whose outgroup sits 50,000 levels deep.
TEST(DeepTrees, CaterpillarIsReadRerootedSplitAndWritten) {
    const int n = 50000;
    // For n = 5 this gives "(((1,2),3),4,5)", with taxon 1 at the deepest level. At this size a
    // function calling itself once per level could exhaust the stack.
    std::string newick = std::string(n - 2, '(') + "1";
    for (int k = 2; k <= n - 2; ++k)
        newick += "," + std::to_string(k) + ")";
    newick += "," + std::to_string(n - 1) + "," + std::to_string(n) + ")";

    // Rooted at taxon 1 the nesting turns inside out: for n = 5 the text is "(1,2,(3,(4,5)))".
    std::string expected = "(1,2,";
    for (int k = 3; k <= n - 2; ++k)
        expected += "(" + std::to_string(k) + ",";
    expected += "(" + std::to_string(n - 1) + "," + std::to_string(n) + std::string(n - 3, ')') + ")";

    TreeManip<Node> tm;
    buildFromNewick(tm, newick, 1);
    // There are n leaves and n - 2 internal nodes; without the root, 2n - 3 remain, here 99,997.
    EXPECT_EQ(tm._tree->_preorder.size(), size_t(2 * n - 3));
    EXPECT_EQ(rootOf(tm)->_left_child->_split.countOnBits(), unsigned(n - 1));
    EXPECT_EQ(makeNewick(*tm._tree, 0, false), expected);
}
