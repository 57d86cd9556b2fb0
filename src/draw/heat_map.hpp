#pragma once

#include <string>
#include <vector>

#include "draw/figure_parts.hpp"
#include "summary/subset_figures.hpp"
#include "tree/split.hpp"

namespace qesta {

// A row of the heat map: a clade and its p* in each subset.
struct HeatRow {
    Split clade;
    Label label;               // the clade's taxa, shortened
    std::string taxa;          // all of them, for the tooltip
    bool alternative = false;  // held instead of the dissonant clade above it
    std::vector<double> p;     // per subset
    double y = 0;              // top of the row's cells
};

// A clade-by-subset heat map: one column per subset, one row per clade.
struct HeatMap {
    double width = 0, height = 0;
    double cells_x = 0;  // left side of the first column
    double cell_width = 0, cell_height = 0;
    std::vector<Label> columns;  // subset names, above their columns (drawn turned)
    std::vector<HeatRow> rows;
    double legend_y = 0;
};

// The clades that the heat map shows and what it needs to name them.
struct HeatMapClades {
    std::vector<Split> tree;         // the consensus tree's clades, in tree order
    std::vector<Split> dissonant;    // those of the report's D table, by D
    std::vector<std::string> names;  // taxa, by index
    std::vector<unsigned> rank;      // each taxon's place among the tree's tips
    std::vector<std::string> subsets;
};

// Rows: the tree's clades in tree order, then the first 40 dissonant clades that the tree
// lacks; below each row up to 8 clades that conflict with it and reach p* >= 0.2 in some
// subset (alternatives: what a subset holds instead), most probable in any subset first.
// A clade that every subset holds firmly has none: in a subset, a conflicting clade has
// at most 1 - p* of the clade.
HeatMap layoutHeatMap(const HeatMapClades& clades, const SubsetFigures& figures);

}  // namespace qesta
