#pragma once

#include <string>
#include <vector>

#include "draw/figure_parts.hpp"
#include "summary/information.hpp"

namespace qesta {

// A bar of the subsets chart: one figure in percent of its maximum.
struct Bar {
    enum class Kind { kSubset, kAverage, kMerged, kDissonance };

    Kind kind = Kind::kSubset;
    Label name;  // left of the axis
    double percent = 0;
    Label value;  // right of the bar: the figure and its percentage
    Box box{};
};

// Horizontal bars on one percent axis: Ipct of each subset, their average and the merged
// sample, and (with two or more subsets) the merged D as Dpct.
struct BarChart {
    double width = 0, height = 0;
    double axis_x = 0, axis_y = 0, axis_width = 0;
    double scale_top = 0;  // percent at the right end of the axis
    std::vector<Bar> bars;
    std::vector<Label> ticks;  // below the axis
};

BarChart layoutBarChart(const Totals& totals);

}  // namespace qesta
