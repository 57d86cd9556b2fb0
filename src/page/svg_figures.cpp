/*
 * Writes finished layouts out as SVG text: a tree, a bar chart and a heat map. Positions come from
 * the layouts, apart from the legends and a few fixed offsets. Each function starts with openSvg,
 * appends its shapes in painting order, later ones on top, and ends with the closing tag. Details
 * shown on pointing are title elements inside the group or cell they describe.
 */
#include "page/svg_figures.hpp"

#include <algorithm>

#include <boost/algorithm/string/join.hpp>

#include "page/markup.hpp"
#include "summary/clade_names.hpp"
#include "util/append_format.hpp"

namespace qesta {

namespace {

constexpr double kLegendWidth = 160;
constexpr double kLegendSize = 11;
constexpr const char* kStyle =
    "<style>text{font-family:'DejaVu Sans',Verdana,Arial,sans-serif;fill:#222}"
    ".edge{stroke:#555;stroke-width:1.2;fill:none}.mark{stroke:#333;stroke-width:0.6}"
    ".figures{fill:#444}.tip{fill:#111}.axis{stroke:#777;stroke-width:1}.note{fill:#555}"
    ".cell{stroke:#fff;stroke-width:1}.alt{fill:#666;font-style:italic}</style>\n";

// Size and viewBox are equal, so one layout unit is one pixel at natural size. The style is
// repeated in each figure so that it can stand alone as a file, and the white rectangle comes
// first to lie beneath the rest.
std::string openSvg(double width, double height, const std::string& title) {
    const std::string w = svgNumber(width), h = svgNumber(height);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
           " " + h + "\" role=\"img\">\n<title>" + escapeMarkup(title) + "</title>\n" + kStyle +
           "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
}

// Leaves the tag open, so that a caller can end it at once or put a title inside, as heatMapSvg
// does. fill is written as given, which lets appendLegend pass a reference to its gradient.
std::string rect(const Box& box, const std::string& fill, const char* css_class = nullptr) {
    std::string out = "<rect";
    if (css_class)
        out += " class=\"" + std::string(css_class) + "\"";
    return out + " x=\"" + svgNumber(box.x) + "\" y=\"" + svgNumber(box.y) + "\" width=\"" + svgNumber(box.width) +
           "\" height=\"" + svgNumber(box.height) + "\" fill=\"" + fill + "\"";
}

// A colour ramp from 0 to its top, with the caption and end values.
template <class Colour>
void appendLegend(std::string& out, double x, double y, const std::string& id, const std::string& caption,
                  const std::string& low, const std::string& high, Colour colour) {
    // The id must be unique on the page, not just in the figure, because the SVGs are set inline
    // in one document. Hence treeSvg puts its own id before "-ramp".
    out += "<defs><linearGradient id=\"" + id + "\">";
    // Samples the ramp at 0, 0.25, 0.5, 0.75 and 1. The ramps passed in have stops at 0, 0.5 and
    // 1, so each of their stops is hit and the gradient matches the colours of the marks and
    // cells.
    for (int i = 0; i <= 4; ++i)
        out += "<stop offset=\"" + svgNumber(i / 4.0) + "\" stop-color=\"" + colour(i / 4.0) + "\"/>";
    out += "</linearGradient></defs>\n";
    appendLabel(out, {x, y, caption, kLegendSize}, "note");
    // The parts are set from left to right, each placed after the measured width of the text
    // before it: caption, low value, ramp, high value.
    const double left = x + textWidth(caption, kLegendSize) + 8;
    appendLabel(out, {left, y, low, kLegendSize}, "note");
    const double ramp = left + textWidth(low, kLegendSize) + 4;
    // y is the baseline of the text, so the box of height 12 reaches from 10 above it to 2 below,
    // level with the letters.
    out += rect({ramp, y - 10, kLegendWidth, 12}, "url(#" + id + ")", "axis") + "/>\n";
    appendLabel(out, {ramp + kLegendWidth + 4, y, high, kLegendSize}, "note");
}

std::string markTitle(const CladeMark& mark, const std::vector<std::string>& names) {
    const Split& c = mark.clade;
    std::string text = boost::algorithm::join(cladeTaxa(c, names), ", ");
    appendFormat(text, "\nP %.5f, I %.5f, D %.5f, IC %.5f", c._prob, c._info, c._dissonance, c.shownIC());
    return text;
}

}  // namespace

std::string treeSvg(const TreeLayout& layout, const std::vector<std::string>& names, bool dissonance,
                    const std::string& id) {
    // Starts at 0, so a tree without marks or without dissonance keeps 0 and the division below is
    // skipped.
    double max_d = 0;
    for (const CladeMark& mark : layout.marks)
        max_d = std::max(max_d, mark.clade._dissonance);
    const double legend_x = 12;
    // Keeps room for the legend under a narrow tree: at least 12 + 2 * 160 + 200 = 532.
    const double width = std::max(layout.width, legend_x + 2 * kLegendWidth + 200);
    std::string out = openSvg(width, layout.height, "Tree: P / I / D / IC beside each clade");
    out += "<g class=\"edge\">\n";
    for (const Line& line : layout.lines)
        out += "<line x1=\"" + svgNumber(line.x1) + "\" y1=\"" + svgNumber(line.y1) + "\" x2=\"" + svgNumber(line.x2) +
               "\" y2=\"" + svgNumber(line.y2) + "\"/>\n";
    out += "</g>\n";
    for (const Label& tip : layout.tips)
        appendLabel(out, tip, "tip");
    for (const CladeMark& mark : layout.marks) {
        // Relative to this tree's own largest D: with a maximum of 0.4, a clade with D 0.1 has
        // share 0.25, halfway from blue to pale yellow. Colours of two trees are therefore not
        // comparable, and the legend prints the maximum.
        const double share = max_d > 0 ? mark.clade._dissonance / max_d : 0.0;
        const std::string fill = dissonance ? dissonanceColour(share) : "#888888";
        // The group holds both the circle and the figures, so pointing at either shows the title.
        out += "<g><title>" + escapeMarkup(markTitle(mark, names)) + "</title><circle class=\"mark\" cx=\"" +
               svgNumber(mark.x) + "\" cy=\"" + svgNumber(mark.y) + "\" r=\"3.5\" fill=\"" + fill + "\"/>";
        appendLabel(out, mark.figures, "figures");
        out += "</g>\n";
    }
    std::string top;
    appendFormat(top, "%.3f", max_d);
    if (dissonance)
        appendLegend(out, legend_x, layout.legend_y, id + "-ramp", "Beside each clade: P / I / D / IC.  D:", "0", top,
                     dissonanceColour);
    else
        appendLabel(out, {legend_x, layout.legend_y, "Beside each clade: P / I / D / IC", kLegendSize}, "note");
    return out + "</svg>\n";
}

std::string barChartSvg(const BarChart& chart) {
    std::string out = openSvg(chart.width, chart.height, "Information and dissonance per subset");
    for (const Bar& bar : chart.bars) {
        // The last colour is for the kind not named here; a kind added to Bar would get it too.
        const char* fill = bar.kind == Bar::Kind::kSubset    ? "#6baed6"
                           : bar.kind == Bar::Kind::kAverage ? "#bdd7e7"
                           : bar.kind == Bar::Kind::kMerged  ? "#2171b5"
                                                             : "#e6550d";
        out += "<g><title>" + escapeMarkup(bar.name.text + ": " + bar.value.text) + "</title>";
        out += rect(bar.box, fill) + "/>\n";
        appendLabel(out, bar.name, "tip");
        appendLabel(out, bar.value, "note");
        out += "</g>\n";
    }
    out += "<line class=\"axis\" x1=\"" + svgNumber(chart.axis_x) + "\" y1=\"" + svgNumber(chart.axis_y) + "\" x2=\"" +
           svgNumber(chart.axis_x + chart.axis_width) + "\" y2=\"" + svgNumber(chart.axis_y) + "\"/>\n";
    // The upright axis, from a fixed 12 below the top edge down to the left end of the level axis
    // drawn above.
    out += "<line class=\"axis\" x1=\"" + svgNumber(chart.axis_x) + "\" y1=\"12\" x2=\"" + svgNumber(chart.axis_x) +
           "\" y2=\"" + svgNumber(chart.axis_y) + "\"/>\n";
    for (const Label& tick : chart.ticks)
        appendLabel(out, tick, "note");
    return out + "</svg>\n";
}

std::string heatMapSvg(const HeatMap& map) {
    std::string out = openSvg(map.width, map.height, "Posterior p* of each clade in each subset");
    // Each name is turned about its own anchor point, so it slants upwards from where the layout
    // placed it.
    for (const Label& column : map.columns)
        appendLabel(out, column, "tip",
                    " transform=\"rotate(-45 " + svgNumber(column.x) + " " + svgNumber(column.y) + ")\"");
    for (const HeatRow& row : map.rows) {
        out += "<g><title>" + escapeMarkup(row.taxa) + "</title>";
        appendLabel(out, row.label, row.alternative ? "alt" : "tip");
        out += "</g>\n";
        // The values of a row run in parallel with map.columns, which needs a column for each of
        // them.
        for (size_t i = 0; i < row.p.size(); ++i) {
            // Cells follow each other without gaps: with cells_x 200 and cell_width 20, the cell
            // at i = 3 starts at 260. The white stroke of the cell class separates them.
            const Box cell{map.cells_x + static_cast<double>(i) * map.cell_width, row.y, map.cell_width,
                           map.cell_height};
            std::string title;
            appendFormat(title, "%s: p* %.5f", map.columns[i].text.c_str(), row.p[i]);
            out += rect(cell, probabilityColour(row.p[i]), "cell") + "><title>" + escapeMarkup(title) +
                   "</title></rect>\n";
        }
    }
    // The scale is fixed from 0 to 1, unlike the one for D in treeSvg, so colours mean the same in
    // different heat maps.
    appendLegend(out, 12, map.legend_y, "heatmap-ramp", "Posterior p* in the subset:", "0", "1", probabilityColour);
    return out + "</svg>\n";
}

}  // namespace qesta
