#pragma once

#include <string>
#include <vector>

#include "summary/information.hpp"
#include "summary/subset_figures.hpp"
#include "tree/tree.hpp"

namespace qesta {

// A figure of the page, also written as PREFIX-NAME.svg.
struct PageFigure {
    std::string name;   // tree, mapped, subsets, heatmap
    std::string title;  // its heading on the page
    std::string svg;
};

// What the figures show. The trees' inner nodes carry their clades' figures (annotateTree).
struct FigureInput {
    const Tree<Node>& consensus;
    const Tree<Node>* mapped;  // none without --mapto
    const Totals& totals;
    const CladeTables& tables;
    const SubsetFigures& figures;
    const std::vector<std::string>& names;  // taxa by index
};

// The figures in page order; the taxon order of the consensus tree's tips in rank (each
// taxon's place among them), for naming clades elsewhere on the page.
std::vector<PageFigure> drawFigures(const FigureInput& input, std::vector<unsigned>& rank);

}  // namespace qesta
