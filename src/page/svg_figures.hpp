#pragma once

#include <string>
#include <vector>

#include "draw/bar_chart.hpp"
#include "draw/heat_map.hpp"
#include "draw/tree_layout.hpp"

namespace qesta {

// The figures as SVG documents, each complete in itself (its own style, no links), so
// that the same text serves as a file and inline in the page.

// A tree; marks coloured by D against the largest D of the tree, with a legend, when
// dissonance is shown (two or more subsets), else all of one colour. id names the
// legend's gradient, unique on the page.
std::string treeSvg(const TreeLayout& layout, const std::vector<std::string>& names, bool dissonance,
                    const std::string& id);
std::string barChartSvg(const BarChart& chart);
std::string heatMapSvg(const HeatMap& map);

}  // namespace qesta
