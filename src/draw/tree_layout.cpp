/*
 * Computes the coordinates of a cladogram's lines, tip names and clade marks. The tree is first
 * copied into a flat vector of places, parents before children, that refer to each other by index.
 * One forward pass over it gives the tips their rows, and one backward pass derives the inner
 * nodes from their children. The widest clade label then sets the column width, and lines, tips
 * and marks are emitted in the same order.
 */
#include "draw/tree_layout.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <unordered_map>

#include "util/append_format.hpp"

namespace qesta {

namespace {

constexpr double kRow = 18;
constexpr double kTipSize = 12;
constexpr double kFigureSize = 9;
constexpr double kGap = 4;  // between a label and its node or tip
constexpr double kLegendRoom = 36;

// A node of the drawing: the tree's nodes from the top one down, in preorder.
struct Place {
    const Node* node;
    // An index into the vector of places, -1 for the top node; it stays valid when the vector
    // grows and moves its elements.
    int parent;
    std::vector<int> children;
    unsigned height = 0;  // edges to the farthest tip below
    double y = 0;
};

// The tree's nodes from the top one, the outgroup of an unrooted tree its first child.
std::vector<Place> placesOf(const Tree<Node>& tree) {
    std::vector<Place> places;
    std::unordered_map<const Node*, int> index;
    const Node* top = tree._preorder.front();
    places.push_back({top, -1, {}});
    index[top] = 0;
    // The outgroup is the top node's parent, so it must be set here: layoutTree reads its number
    // as a tip. Placed before the other children, it gets the first row.
    if (!tree._is_rooted) {
        places.push_back({top->_parent, 0, {}});
        places[0].children.push_back(1);
    }
    for (size_t i = 1; i < tree._preorder.size(); ++i) {
        const Node* nd = tree._preorder[i];
        // Parents must precede their children in _preorder, or at() throws.
        const int parent = index.at(nd->_parent);
        index[nd] = static_cast<int>(places.size());
        places[static_cast<size_t>(parent)].children.push_back(static_cast<int>(places.size()));
        places.push_back({nd, parent, {}});
    }
    return places;
}

// Heights and rows: tips in preorder, an inner node midway between its first and last child.
void placeRows(std::vector<Place>& places) {
    double row = 0;
    for (Place& place : places)
        if (place.children.empty())
            place.y = row++ * kRow;
    // Backwards, children are done before their parent. For a tip A beside a pair (B, C), the tips
    // stand at 0, 18 and 36, the pair's node at 27 and the top at 13.5, with heights 1 and 2.
    for (auto it = places.rbegin(); it != places.rend(); ++it) {
        if (it->children.empty())
            continue;
        const Place& first = places[static_cast<size_t>(it->children.front())];
        const Place& last = places[static_cast<size_t>(it->children.back())];
        it->y = (first.y + last.y) / 2;
        for (int child : it->children)
            it->height = std::max(it->height, places[static_cast<size_t>(child)].height + 1);
    }
}

}  // namespace

// For -0.004 and unit 0.01, rounding gives -0 and adding 0.0 makes it 0, so the label reads 0.00.
// layoutTree measures this same text to set the column width.
std::string markText(const Split& clade) {
    // + 0.0 and the rounding keep "-0.00" off the label
    auto shown = [](double value, double unit) { return std::round(value / unit) * unit + 0.0; };
    std::string text;
    appendFormat(text, "%.2f / %.1f / %.2f / %.2f", shown(clade._prob, 0.01), shown(clade._info, 0.1),
                 shown(clade._dissonance, 0.01), shown(clade.shownIC(), 0.01));
    return text;
}

TreeLayout layoutTree(const Tree<Node>& tree, const std::vector<std::string>& names) {
    assert(!tree._preorder.empty());
    std::vector<Place> places = placesOf(tree);
    placeRows(places);
    double column = 0;
    for (size_t i = 1; i < places.size(); ++i)
        if (!places[i].children.empty())
            column = std::max(column, textWidth(markText(places[i].node->_split), kFigureSize));
    // One gap parts the label from its node and one from the column before. Without labels the
    // column is 12 wide, not 8.
    column = std::max(column + 2 * kGap, 3 * kGap);
    const unsigned depth = places.front().height;
    // The top node has the greatest height, so the unsigned difference cannot wrap; tips, with
    // height 0, land in the last column.
    auto xOf = [&](const Place& place) { return kFigureMargin + (depth - place.height) * column; };

    TreeLayout layout;
    double right = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        const Place& place = places[i];
        const double x = xOf(place), y = kFigureMargin + kRow / 2 + place.y;
        if (place.children.empty()) {
            const auto taxon = static_cast<unsigned>(place.node->_number);
            layout.tips.push_back({x + kGap, y + 0.35 * kTipSize, names.at(taxon), kTipSize});
            layout.tip_taxa.push_back(taxon);
            right = std::max(right, layout.tips.back().box().x + layout.tips.back().box().width);
        } else {
            const double top = kFigureMargin + kRow / 2 + places[static_cast<size_t>(place.children.front())].y;
            const double bottom = kFigureMargin + kRow / 2 + places[static_cast<size_t>(place.children.back())].y;
            layout.lines.push_back({x, top, x, bottom});
            // The top node gets no mark, as no branch leads to it.
            if (i > 0) {
                const Split& clade = place.node->_split;
                layout.marks.push_back(
                    {x, y, clade, {x - kGap, y - kGap, markText(clade), kFigureSize, Label::Anchor::kEnd}});
            }
        }
        if (place.parent >= 0)
            layout.lines.push_back({xOf(places[static_cast<size_t>(place.parent)]), y, x, y});
    }
    layout.width = right + kFigureMargin;
    layout.legend_y = kFigureMargin + static_cast<double>(layout.tips.size()) * kRow + kLegendRoom / 2;
    layout.height = kFigureMargin + static_cast<double>(layout.tips.size()) * kRow + kLegendRoom + kFigureMargin;
    return layout;
}

}  // namespace qesta
