#pragma once

#include <string>
#include <vector>

#include "draw/figure_parts.hpp"
#include "tree/split.hpp"
#include "tree/tree.hpp"

namespace qesta {

// A clade's place in a drawn tree: its node, its figures and the label that shows them.
struct CladeMark {
    double x, y;
    Split clade;  // with P (_prob), I (_info), D (_dissonance) and IC (_ic)
    Label figures;
};

// A rectangular cladogram: the tips one row apart in tree order, all in the last column,
// every inner node one column left of its highest child, the top node in the first. The
// figures of a clade stand above the branch that leads to it, in the column left of its
// node, so that no two labels meet however large the tree.
struct TreeLayout {
    double width = 0, height = 0;
    std::vector<Line> lines;
    std::vector<Label> tips;         // taxon names, top to bottom
    std::vector<unsigned> tip_taxa;  // the taxon index of each tip
    std::vector<CladeMark> marks;    // every clade but the whole, in preorder
    double legend_y = 0;             // baseline of the legend below the tree
};

// Lays out a tree whose inner nodes carry their clades' figures (annotateTree); names
// by taxon index. The outgroup of an unrooted tree is the first tip.
TreeLayout layoutTree(const Tree<Node>& tree, const std::vector<std::string>& names);

// The figures of a mark as its label shows them: P / I / D / IC.
std::string markText(const Split& clade);

}  // namespace qesta
