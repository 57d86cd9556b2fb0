/*
 * Lays out the consensus tree first, since the order of its tips and its clades also shape the
 * heat map, then draws the figures in page order. Each figure goes from a layout function to an
 * SVG function. The rank filled on the way is handed back to the caller.
 */
#include "page/page_figures.hpp"

#include "draw/bar_chart.hpp"
#include "draw/heat_map.hpp"
#include "draw/tree_layout.hpp"
#include "page/svg_figures.hpp"

namespace qesta {

namespace {

// Inverts the layout's tip order: tip_taxa {2, 0, 1} gives rank {1, 2, 0}. This needs each taxon
// index below the number of tips exactly once.
std::vector<unsigned> tipRanks(const TreeLayout& layout) {
    std::vector<unsigned> rank(layout.tip_taxa.size());
    for (size_t i = 0; i < layout.tip_taxa.size(); ++i)
        rank[layout.tip_taxa[i]] = static_cast<unsigned>(i);
    return rank;
}

HeatMapClades heatMapClades(const FigureInput& input, const TreeLayout& tree, const std::vector<unsigned>& rank) {
    HeatMapClades clades{{}, {}, input.names, rank, {}};
    for (const CladeMark& mark : tree.marks)
        clades.tree.push_back(mark.clade);
    // Only with both tables is the one at index 1 sorted by D; otherwise dissonant stays empty.
    if (input.tables.shares.size() == 2)  // by information, by D
        for (const ShareRow& row : input.tables.shares[1].rows)
            clades.dissonant.push_back(row.clade.split.toSplit());
    for (const TotalsRow& row : input.totals.files)
        clades.subsets.push_back(row.name);
    return clades;
}

}  // namespace

std::vector<PageFigure> drawFigures(const FigureInput& input, std::vector<unsigned>& rank) {
    const bool dissonance = input.totals.files.size() >= 2;
    const TreeLayout tree = layoutTree(input.consensus, input.names);
    // Must come before heatMapClades, which takes rank. The mapped tree gets a layout of its own
    // below and leaves rank alone.
    rank = tipRanks(tree);
    std::vector<PageFigure> figures;
    figures.push_back({"subsets", "Information and dissonance per subset", barChartSvg(layoutBarChart(input.totals))});
    figures.push_back({"tree", dissonance ? "Merged consensus tree" : "Majority-rule consensus tree",
                       treeSvg(tree, input.names, dissonance, "tree")});
    if (input.mapped)
        figures.push_back({"mapped", "Mapped tree",
                           treeSvg(layoutTree(*input.mapped, input.names), input.names, dissonance, "mapped")});
    figures.push_back(
        {"heatmap", "Clades by subset", heatMapSvg(layoutHeatMap(heatMapClades(input, tree, rank), input.figures))});
    return figures;
}

}  // namespace qesta
