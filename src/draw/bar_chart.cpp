/*
 * Lays out a horizontal bar chart as plain geometry, without drawing it. entriesOf() turns the
 * totals into rows of name, percentage and value text; layoutBarChart() measures the texts, fixes
 * the axis position and scale from them, then places bars, ticks and the outer size. The axis must
 * be settled first, since bar lengths, value labels and ticks are computed from it.
 */
#include "draw/bar_chart.hpp"

#include <algorithm>
#include <cmath>

#include "util/append_format.hpp"

namespace qesta {

namespace {

constexpr double kBar = 18;
constexpr double kRow = 26;
constexpr double kAxisWidth = 420;
constexpr double kSize = 12;
constexpr double kGap = 6;

struct Entry {
    Bar::Kind kind;
    std::string name;
    double percent;
    std::string value;
};

std::string figureText(const char* figure, double value, const char* percent_name, double percent) {
    std::string text;
    appendFormat(text, "%s %.5f (%s %.2f%%)", figure, value, percent_name, percent);
    return text;
}

std::vector<Entry> entriesOf(const Totals& totals) {
    std::vector<Entry> entries;
    for (const TotalsRow& row : totals.files)
        entries.push_back({Bar::Kind::kSubset, row.name, row.Ipct, figureText("I", row.I, "Ipct", row.Ipct)});
    const TotalsRow& average = totals.average;
    entries.push_back({Bar::Kind::kAverage, "average", average.Ipct, figureText("I", average.I, "Ipct", average.Ipct)});
    // With fewer than two files the merged rows are left out, and the chart ends at the average.
    if (totals.files.size() >= 2) {
        const TotalsRow& merged = totals.merged;
        entries.push_back({Bar::Kind::kMerged, "merged", merged.Ipct, figureText("I", merged.I, "Ipct", merged.Ipct)});
        entries.push_back(
            {Bar::Kind::kDissonance, "merged D", merged.Dpct, figureText("D", merged.D, "Dpct", merged.Dpct)});
    }
    return entries;
}

// The axis ends at the next multiple of a tenth of 100 above every bar.
double scaleTop(const std::vector<Entry>& entries) {
    double most = 0;
    for (const Entry& entry : entries)
        most = std::max(most, entry.percent);
    // A largest value of 34.2 gives 40, and exactly 30 stays 30. The floor of 10 keeps the scale
    // above zero when all the bars are empty, as lengths are divided by it.
    return std::min(100.0, std::max(10.0, 10.0 * std::ceil(most / 10.0)));
}

}  // namespace

BarChart layoutBarChart(const Totals& totals) {
    const std::vector<Entry> entries = entriesOf(totals);
    BarChart chart;
    double names = 0, values = 0;
    for (const Entry& entry : entries) {
        names = std::max(names, textWidth(entry.name, kSize));
        values = std::max(values, textWidth(entry.value, kSize));
    }
    chart.axis_x = kFigureMargin + names + kGap;
    chart.axis_width = kAxisWidth;
    chart.scale_top = scaleTop(entries);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const double top = kFigureMargin + static_cast<double>(i) * kRow;
        // Text is placed by its baseline, so 0.35 of the font size below the bar's middle centres
        // it by eye: top + 9 + 4.2.
        const double middle = top + kBar / 2 + 0.35 * kSize;
        // A negative percentage gets a bar of no length, while its label still shows the real
        // figure.
        const double length = kAxisWidth * std::max(0.0, entry.percent) / chart.scale_top;
        Bar& bar = chart.bars.emplace_back();
        bar.kind = entry.kind;
        bar.name = {chart.axis_x - kGap, middle, entry.name, kSize, Label::Anchor::kEnd};
        bar.percent = entry.percent;
        bar.value = {chart.axis_x + length + kGap, middle, entry.value, kSize};
        bar.box = {chart.axis_x, top, length, kBar};
    }
    chart.axis_y = kFigureMargin + static_cast<double>(entries.size()) * kRow;
    // A scale of 40 is labelled 0, 10, 20, 30, 40; a scale of 70 steps by 20 and stops at 60,
    // leaving the axis end without a label.
    const double step = chart.scale_top <= 20 ? 5 : chart.scale_top <= 50 ? 10 : 20;
    for (double percent = 0; percent <= chart.scale_top; percent += step) {
        std::string text;
        appendFormat(text, "%g%%", percent);
        chart.ticks.push_back({chart.axis_x + kAxisWidth * percent / chart.scale_top, chart.axis_y + kSize + kGap, text,
                               kSize * 0.9, Label::Anchor::kMiddle});
    }
    // Reserves the widest value text beyond the full axis, so the label of a bar reaching the end
    // still fits.
    chart.width = chart.axis_x + kAxisWidth + kGap + values + kFigureMargin;
    chart.height = chart.axis_y + kSize + 2 * kGap + kFigureMargin;
    return chart;
}

}  // namespace qesta
