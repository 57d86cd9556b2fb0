/*
 * Places the rows, columns and labels of a heat map of clade probabilities and works out the
 * figure's size. The rows come first, without vertical positions: each shown clade is followed by
 * conflicting clades picked from one list of likely figures, sorted once and used for every clade.
 * The widest row label and column name are then measured, since they fix where the cells begin. A
 * last pass turns the labels' row-relative positions into figure coordinates.
 */
#include "draw/heat_map.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <set>

#include <boost/algorithm/string/join.hpp>

#include "draw/clade_label.hpp"
#include "summary/clade_names.hpp"

namespace qesta {

namespace {

constexpr double kCellWidth = 40;
constexpr double kCellHeight = 16;
constexpr double kLabelSize = 11;
constexpr double kColumnSize = 11;
constexpr double kGap = 6;
constexpr double kIndent = 14;  // of an alternative's label
constexpr double kLegendRoom = 36;
constexpr double kLeastAlternative = 0.2;
constexpr size_t kMostExtraRows = 40;    // dissonant clades that the tree lacks
constexpr size_t kMostAlternatives = 8;  // per dissonant clade

// Rows of the figures whose p* reaches the bound in some subset, most probable first.
std::vector<size_t> likelyRows(const SubsetFigures& figures) {
    std::vector<size_t> rows;
    for (size_t row = 0; row < figures.size(); ++row)
        if (figures.maxP(row) >= kLeastAlternative)
            rows.push_back(row);
    // A stable sort keeps clades with equal maxima in the order of the figures, so ties do not
    // reorder the rows.
    std::stable_sort(rows.begin(), rows.end(),
                     [&figures](size_t a, size_t b) { return figures.maxP(a) > figures.maxP(b); });
    return rows;
}

class RowMaker {
public:
    RowMaker(const HeatMapClades& clades, const SubsetFigures& figures) : _clades(clades), _figures(figures) {}

    HeatRow row(const Split& clade, bool alternative) const {
        // The values follow HeatRow's member order. Label x holds just the indent here, and y
        // stays 0 until layoutHeatMap places the row.
        HeatRow row{clade,
                    {alternative ? kIndent : 0.0, 0, cladeLabel(clade, _clades.names, _clades.rank), kLabelSize},
                    boost::algorithm::join(cladeTaxa(clade, _clades.names), ", "),
                    alternative,
                    {},
                    0};
        // A clade that the figures do not hold still gets one 0 per subset, so p has nsubsets()
        // entries either way.
        const size_t at = _figures.find(clade.view());
        for (unsigned i = 0; i < _figures.nsubsets(); ++i)
            row.p.push_back(at == CladeIndex::npos ? 0.0 : _figures.p(at, i));
        return row;
    }

private:
    const HeatMapClades& _clades;
    const SubsetFigures& _figures;
};

// The alternatives of a clade among the likely rows.
void appendAlternatives(std::vector<HeatRow>& rows, const Split& clade, const std::vector<size_t>& likely,
                        const RowMaker& maker, const SubsetFigures& figures) {
    size_t added = 0;
    for (size_t row : likely) {
        // The likely rows come in falling order, so stopping here drops the least probable
        // conflicts.
        if (added == kMostAlternatives)
            return;
        if (figures.clade(row).conflictsWith(clade.view())) {
            rows.push_back(maker.row(figures.clade(row).toSplit(), true));
            ++added;
        }
    }
}

std::vector<HeatRow> makeRows(const HeatMapClades& clades, const SubsetFigures& figures) {
    const RowMaker maker(clades, figures);
    const std::set<Split> in_tree(clades.tree.begin(), clades.tree.end());
    std::vector<Split> shown = clades.tree;
    for (const Split& clade : clades.dissonant) {
        // Tree clades do not count towards the bound: with 30 of them, adding stops at 70.
        if (shown.size() == clades.tree.size() + kMostExtraRows)
            break;
        if (!in_tree.count(clade))
            shown.push_back(clade);
    }
    const std::vector<size_t> likely = likelyRows(figures);
    std::vector<HeatRow> rows;
    for (const Split& clade : shown) {
        rows.push_back(maker.row(clade, false));
        appendAlternatives(rows, clade, likely, maker, figures);
    }
    return rows;
}

}  // namespace

HeatMap layoutHeatMap(const HeatMapClades& clades, const SubsetFigures& figures) {
    HeatMap map;
    map.rows = makeRows(clades, figures);
    map.cell_width = kCellWidth;
    map.cell_height = kCellHeight;
    double labels = 0;
    for (const HeatRow& row : map.rows)
        labels = std::max(labels, row.label.x + textWidth(row.label.text, kLabelSize));
    double header = 0;
    for (const std::string& name : clades.subsets)
        header = std::max(header, textWidth(name, kColumnSize));
    // A name 100 wide then takes about 70.7 upwards and as much sideways, which is why header is
    // added to the width below too.
    header *= std::sqrt(0.5);  // names turned by 45 degrees
    map.cells_x = kFigureMargin + labels + kGap;
    const double top = kFigureMargin + header + kGap;
    for (size_t i = 0; i < clades.subsets.size(); ++i)
        map.columns.push_back(
            {map.cells_x + (static_cast<double>(i) + 0.5) * kCellWidth, top - kGap, clades.subsets[i], kColumnSize});
    // Row 3 has its cells 48 below top and its baseline 11.85 further down: half a cell, 8, plus
    // 0.35 of the label size, 3.85. Label x is added to, not set, to keep the indent.
    for (size_t i = 0; i < map.rows.size(); ++i) {
        HeatRow& row = map.rows[i];
        row.y = top + static_cast<double>(i) * kCellHeight;
        row.label.x += kFigureMargin;
        row.label.y = row.y + 0.5 * kCellHeight + 0.35 * kLabelSize;
    }
    const double cells_bottom = top + static_cast<double>(map.rows.size()) * kCellHeight;
    map.legend_y = cells_bottom + kLegendRoom / 2;
    map.width = map.cells_x + static_cast<double>(clades.subsets.size()) * kCellWidth + header + kFigureMargin;
    map.height = cells_bottom + kLegendRoom + kFigureMargin;
    return map;
}

}  // namespace qesta
