/*
 * Builds small trees from Newick texts and compares, character for character, what makeNewick
 * writes for them with and without edge lengths and comments.
 */
#include "newick/newick_writer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "newick/tree_from_newick.hpp"

namespace qesta {
namespace {

Node* nodeWithSplit(const TreeManip<Node>& tm, const std::string& pattern) {
    for (Node* nd : tm._tree->_preorder)
        if (nd->_split.createPatternRepresentation() == pattern)
            return nd;
    return nullptr;
}

TEST(NewickWriter, WritesBareOrWithLengthsAndComments) {
    TreeManip<Node> tm;
    buildFromNewick(tm, "((1:1,2:1):1,3:1,4:1)", 1);
    // The clade of taxa 3 and 4 has to be in the tree, since nodeWithSplit returns null for a
    // pattern it can't find.
    nodeWithSplit(tm, "--**")->_comment = "[&c]";
    // No expected text below holds this comment: one on the first preorder node is not written,
    // even with annotate.
    tm._tree->_preorder.front()->_comment = "[&never]";
    struct Case {
        int precision;
        bool annotate;
        const char* newick;
    };
    const Case cases[] = {
        {0, false, "(1,2,(3,4))"},
        {5, true, "(1:1.00000,2:1.00000,(3:1.00000,4:1.00000)[&c]:1.00000):1.00000"},
        {5, false, "(1:1.00000,2:1.00000,(3:1.00000,4:1.00000):1.00000):1.00000"},
        {0, true, "(1,2,(3,4)[&c]:1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeNewick(*tm._tree, c.precision, c.annotate), c.newick) << c.precision << c.annotate;
}

TEST(NewickWriter, RootedTreesAndLongNumbers) {
    TreeManip<Node> tm;
    buildFromNewick(tm, "((1,2),(3,4:1e300))", 0);
    EXPECT_EQ(makeNewick(*tm._tree, 0, false), "((1,2),(3,4))");
    // 1e300 has 301 digits before the point, so with two decimals and the ending null it takes 305
    // of these 400 characters.
    char huge[400];
    std::snprintf(huge, sizeof huge, "%.2f", 1e300);
    EXPECT_EQ(makeNewick(*tm._tree, 2, false), std::string("((1:0.00,2:0.00):0.00,(3:0.00,4:") + huge + "):0.00):0.00");
}

}  // namespace
}  // namespace qesta
