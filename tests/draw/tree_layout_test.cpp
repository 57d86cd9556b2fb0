/*
 * Checks where layoutTree puts the tips and clade marks, and what the marks say. Each test builds
 * a tree from Newick with treeOf, lays it out with the names from namesOf and compares the result
 * with the tree or with known figures; innerClades gives the set of clades that must have a mark.
 * Two generators supply the large trees of the overlap test. Positions are judged against other
 * positions or the figure's own size, so no test depends on fixed coordinates.
 */
#include "draw/tree_layout.hpp"

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "newick/tree_from_newick.hpp"
#include "tree/split_helpers.hpp"

namespace qesta {
namespace {

using test::ofTaxa;

// The name at index i carries the number i + 1, so a zero-based taxon from tip_taxa matches the
// one-based numbers of the Newick texts.
std::vector<std::string> namesOf(unsigned ntax) {
    std::vector<std::string> names;
    for (unsigned t = 1; t <= ntax; ++t)
        names.push_back("taxon_" + std::to_string(t));
    return names;
}

TreeManip<Node> treeOf(const std::string& newick, int root_at) {
    TreeManip<Node> tm;
    buildFromNewick(tm, newick, root_at);
    return tm;
}

// The clades of the tree's inner nodes but the top one.
std::set<Split> innerClades(const Tree<Node>& tree) {
    std::set<Split> clades;
    for (size_t i = 1; i < tree._preorder.size(); ++i)
        if (tree._preorder[i]->_left_child)
            clades.insert(tree._preorder[i]->_split);
    return clades;
}

// A random binary tree (random joins) and a caterpillar, both of n taxa, as Newick.
std::string randomNewick(unsigned n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> parts;
    for (unsigned t = 1; t <= n; ++t)
        parts.push_back(std::to_string(t));
    // Each pass replaces two parts by one, so n taxa take n - 3 joins; the three parts left become
    // a three-way base.
    while (parts.size() > 3) {
        std::uniform_int_distribution<size_t> pick(0, parts.size() - 1);
        const size_t a = pick(random);
        std::string joined = "(" + parts[a];
        // Removing the first part before drawing the second keeps a subtree from being joined to
        // itself. The second draw needs a new distribution because the list is now one shorter.
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(a));
        const size_t b = std::uniform_int_distribution<size_t>(0, parts.size() - 1)(random);
        joined += "," + parts[b] + ")";
        parts[b] = joined;
    }
    return "(" + parts[0] + "," + parts[1] + "," + parts[2] + ")";
}

// Built from the innermost pair outwards: n = 5 starts with "(4,5)", wraps it to "(3,(4,5))" and
// returns "(1,2,(3,(4,5)))". Needs n of at least 4, since for 3 the starting pair would already
// hold taxon 2.
std::string caterpillarNewick(unsigned n) {
    std::string newick = "(" + std::to_string(n - 1) + "," + std::to_string(n) + ")";
    for (unsigned t = n - 2; t >= 3; --t)
        newick = "(" + std::to_string(t) + "," + newick + ")";
    return "(1,2," + newick + ")";
}

TEST(TreeLayout, TipsOneRowApartInTreeOrderOutgroupFirst) {
    const TreeManip<Node> tm = treeOf("(3,((1,5),2),4)", 1);
    const TreeLayout layout = layoutTree(*tm._tree, namesOf(5));
    ASSERT_EQ(layout.tips.size(), 5u);
    EXPECT_EQ(layout.tip_taxa.front(), 0u);  // taxon 1, the outgroup
    // Sorting a copy shows that each taxon has exactly one tip, without fixing the order of the
    // tips after the outgroup.
    std::vector<unsigned> sorted = layout.tip_taxa;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<unsigned>{0, 1, 2, 3, 4}));
    for (size_t i = 0; i < layout.tips.size(); ++i) {
        EXPECT_EQ(layout.tips[i].text, "taxon_" + std::to_string(layout.tip_taxa[i] + 1));
        EXPECT_EQ(layout.tips[i].x, layout.tips[0].x) << "tips in one column";
        if (i > 0) {
            // The first gap serves as the row height, and the other gaps must equal it; the next
            // check makes it positive.
            EXPECT_NEAR(layout.tips[i].y - layout.tips[i - 1].y, layout.tips[1].y - layout.tips[0].y, 1e-9);
            EXPECT_GT(layout.tips[i].y, layout.tips[i - 1].y);
        }
    }
}

// A clade's tips stand together, so that its branches do not cross others.
TEST(TreeLayout, EveryCladeOneMarkBetweenItsTips) {
    for (const auto& [newick, root_at] : std::vector<std::pair<std::string, int>>{
             {"(1,((2,3),4),(5,6))", 1}, {"((1,2),((3,4),5))", 0}, {"(1,(2,3,4),(5,(6,7)))", 1}}) {
        SCOPED_TRACE(newick);
        const TreeManip<Node> tm = treeOf(newick, root_at);
        const TreeLayout layout = layoutTree(*tm._tree, namesOf(tm._tree->_nleaves));
        std::set<Split> marked;
        for (const CladeMark& mark : layout.marks) {
            EXPECT_TRUE(marked.insert(mark.clade).second) << "two marks for one clade";
            std::vector<double> rows;
            for (size_t i = 0; i < layout.tips.size(); ++i)
                if (mark.clade.isBitSet(layout.tip_taxa[i]))
                    rows.push_back(layout.tips[i].y);
            ASSERT_EQ(rows.size(), mark.clade.countOnBits());
            const double row = layout.tips[1].y - layout.tips[0].y;
            // Tips that stand together span one row fewer than their number, so three tips span
            // two rows. A foreign tip among them would widen the span by a row.
            EXPECT_NEAR(rows.back() - rows.front(), row * double(rows.size() - 1), 1e-9) << "tips not together";
            EXPECT_GT(mark.y, rows.front() - row);
            EXPECT_LT(mark.y, rows.back());
            EXPECT_LT(mark.x, layout.tips.front().x);
            EXPECT_EQ(mark.figures.text, markText(mark.clade));
        }
        // Equality finds missing marks as well as marks for clades the tree lacks; the insert
        // check above has already ruled out duplicates, which a set would hide.
        EXPECT_EQ(marked, innerClades(*tm._tree));
    }
}

TEST(TreeLayout, MarkShowsTheCladeFigures) {
    TreeManip<Node> tm = treeOf("(1,(2,3),4)", 1);
    for (Node* nd : tm._tree->_preorder)
        if (nd->_left_child && nd->_split == ofTaxa(4, {2, 3})) {
            // The figures are set on the node's split before the layout, which takes the mark's
            // text from there.
            nd->_split._prob = 0.987;
            nd->_split._info = 12.345;
            nd->_split._dissonance = -0.0001;
            nd->_split._ic = 0.5;
        }
    const TreeLayout layout = layoutTree(*tm._tree, namesOf(4));
    ASSERT_EQ(layout.marks.size(), 1u);
    // Probability, dissonance and ic have two decimals, info has one: 0.987 gives 0.99 and 12.345
    // gives 12.3. The tiny negative dissonance must show as 0.00, without a minus sign.
    EXPECT_EQ(layout.marks[0].figures.text, "0.99 / 12.3 / 0.00 / 0.50");
}

// Large trees grow the figure: no two labels (names, figures) meet, and every label
// stays inside the figure.
TEST(TreeLayout, NoLabelsOverlapOnLargeTrees) {
    // The random tree has many tips, while the caterpillar nests its clades as deeply as possible,
    // so that many marks have to fit side by side.
    for (const std::string& newick : {randomNewick(1000, 7), caterpillarNewick(300)}) {
        const TreeManip<Node> tm = treeOf(newick, 1);
        const unsigned ntax = tm._tree->_nleaves;
        const TreeLayout layout = layoutTree(*tm._tree, namesOf(ntax));
        EXPECT_EQ(layout.tips.size(), ntax);
        EXPECT_EQ(layout.marks.size(), innerClades(*tm._tree).size());
        std::vector<Box> boxes;
        for (const Label& tip : layout.tips)
            boxes.push_back(tip.box());
        for (const CladeMark& mark : layout.marks)
            boxes.push_back(mark.figures.box());
        // With the boxes ordered by their top edge, the inner loop can stop at the first box that
        // starts at or below the bottom of box i: all later ones start no higher. This spares
        // comparing every pair.
        std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.y < b.y; });
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_GE(boxes[i].x, 0);
            EXPECT_LE(boxes[i].x + boxes[i].width, layout.width);
            EXPECT_LE(boxes[i].y + boxes[i].height, layout.height);
            for (size_t j = i + 1; j < boxes.size() && boxes[j].y < boxes[i].y + boxes[i].height; ++j)
                ASSERT_FALSE(boxes[i].overlaps(boxes[j])) << i << " and " << j;
        }
    }
}

}  // namespace
}  // namespace qesta
