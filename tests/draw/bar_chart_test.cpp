/*
 * Checks the geometry and texts of the chart that layoutBarChart makes from a set of totals. Both
 * tests take hand-made figures from totalsOf, which differ just in the number of subsets, and
 * compare the bars with the percentages put in.
 */
#include "draw/bar_chart.hpp"

#include <gtest/gtest.h>

namespace qesta {
namespace {

Totals totalsOf(unsigned files) {
    // The average and merged entries stay the same whatever the number of files; 40 is the mean of
    // the two-file percentages 20 and 60.
    Totals totals{10.0, {}, {"average", 0, 0, 6, 4, 40}, {"merged", 0, 0, 7, 3, 30, 1.0, 14.285}};
    for (unsigned i = 0; i < files; ++i)
        totals.files.push_back({"gene" + std::to_string(i + 1), 0, 0, 10.0 - (2 + 4 * i), 2.0 + 4 * i, 20.0 + 40 * i});
    return totals;
}

TEST(BarChart, SubsetsAverageMergedAndDissonanceOnOneAxis) {
    const BarChart chart = layoutBarChart(totalsOf(2));
    ASSERT_EQ(chart.bars.size(), 5u);
    const Bar::Kind kinds[] = {Bar::Kind::kSubset, Bar::Kind::kSubset, Bar::Kind::kAverage, Bar::Kind::kMerged,
                               Bar::Kind::kDissonance};
    const double percents[] = {20, 60, 40, 30, 14.285};
    // The greatest percentage sets the axis: the 60 bar fills it and the merged 30 takes half.
    EXPECT_EQ(chart.scale_top, 60);
    for (size_t i = 0; i < 5; ++i) {
        const Bar& bar = chart.bars[i];
        EXPECT_EQ(bar.kind, kinds[i]);
        EXPECT_DOUBLE_EQ(bar.box.width, chart.axis_width * percents[i] / 60) << i;
        EXPECT_EQ(bar.box.x, chart.axis_x);
        EXPECT_LE(bar.name.box().x + bar.name.box().width, chart.axis_x);
        EXPECT_LE(bar.value.box().x + bar.value.box().width, chart.width);
        if (i > 0) {
            EXPECT_GE(bar.box.y, chart.bars[i - 1].box.y + chart.bars[i - 1].box.height);
        }
    }
    EXPECT_EQ(chart.bars[4].value.text, "D 1.00000 (Dpct 14.29%)");
    EXPECT_EQ(chart.bars[1].value.text, "I 6.00000 (Ipct 60.00%)");
    EXPECT_EQ(chart.ticks.back().text, "60%");
}

TEST(BarChart, OneSubsetHasNoMergedOrDissonanceBars) {
    const BarChart chart = layoutBarChart(totalsOf(1));
    ASSERT_EQ(chart.bars.size(), 2u);
    EXPECT_EQ(chart.bars[1].kind, Bar::Kind::kAverage);
    // The average's 40 exceeds the lone subset's 20, so it sets the scale.
    EXPECT_EQ(chart.scale_top, 40);
}

}  // namespace
}  // namespace qesta
