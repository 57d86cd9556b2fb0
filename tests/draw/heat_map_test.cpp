#include "draw/heat_map.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tree/split_helpers.hpp"

namespace qesta {
namespace {

using test::ofPattern;

// Subset figures of two subsets from (pattern, p* in subset 1, p* in subset 2).
struct Entry {
    const char* pattern;
    double p1, p2;
};

class HeatMapTest : public ::testing::Test {
protected:
    void add(const std::vector<Entry>& entries) {
        for (const Entry& e : entries) {
            const Split clade = ofPattern(e.pattern);
            figures.add(clade.view(), {e.p1, e.p2}, {0.0, 0.0});
        }
        figures.index();
    }
    HeatMapClades clades(const std::vector<const char*>& tree, const std::vector<const char*>& dissonant) const {
        HeatMapClades c{{}, {}, {"A", "B", "C", "D", "E", "F"}, {0, 1, 2, 3, 4, 5}, {"gene1", "gene2"}};
        for (const char* pattern : tree)
            c.tree.push_back(ofPattern(pattern));
        for (const char* pattern : dissonant)
            c.dissonant.push_back(ofPattern(pattern));
        return c;
    }
    static std::vector<std::string> labels(const HeatMap& map) {
        std::vector<std::string> out;
        for (const HeatRow& row : map.rows)
            out.push_back((row.alternative ? "  " : "") + row.label.text);
        return out;
    }

    SubsetFigures figures{2};
};

// Tree clades in tree order, then the dissonant clades the tree lacks; below a row the
// conflicting clades of p* >= 0.2 in some subset, most probable first; nothing else.
TEST_F(HeatMapTest, RowsInTreeOrderWithAlternativesBelow) {
    add({{"-**---", 0.9, 0.3},    // B, C: in the tree
         {"****--", 1.0, 1.0},    // A, B, C, D: in the tree
         {"--**--", 0.05, 0.6},   // C, D: conflicts with B, C
         {"-*-*--", 0.25, 0.1},   // B, D: conflicts with B, C
         {"-*--*-", 0.19, 0.0},   // B, E: conflicts, too unlikely
         {"---***", 0.1, 0.15},   // D, E, F: dissonant, not in the tree; conflicts with all but E, F
         {"----**", 0.9, 0.9}});  // E, F: in no list, compatible with all
    const HeatMap map = layoutHeatMap(clades({"****--", "-**---"}, {"---***", "-**---"}), figures);
    EXPECT_EQ(labels(map), (std::vector<std::string>{"A ... D (4 taxa)", "B, C", "  C, D", "  B, D", "D, E, F",
                                                     "  A ... D (4 taxa)", "  C, D", "  B, D"}));
    EXPECT_EQ(map.rows[1].p, (std::vector<double>{0.9, 0.3}));
    EXPECT_EQ(map.rows[2].p, (std::vector<double>{0.05, 0.6}));
    EXPECT_EQ(map.rows[4].taxa, "D, E, F");
    for (size_t i = 1; i < map.rows.size(); ++i)
        EXPECT_GE(map.rows[i].y, map.rows[i - 1].y + map.cell_height);
    ASSERT_EQ(map.columns.size(), 2u);
    EXPECT_EQ(map.columns[1].text, "gene2");
    EXPECT_GT(map.columns[1].x, map.columns[0].x);
    for (const HeatRow& row : map.rows) {
        const Box box = row.label.box();
        EXPECT_LE(box.x + box.width, map.cells_x) << row.label.text << ": label runs into the cells";
    }
}

// A clade the tree holds and the walk never met (the star's top) has p* 0 everywhere.
TEST_F(HeatMapTest, CladeWithoutFiguresIsZero) {
    add({{"**----", 0.5, 0.5}});
    const HeatMap map = layoutHeatMap(clades({"***---"}, {}), figures);
    ASSERT_EQ(map.rows.size(), 1u);
    EXPECT_EQ(map.rows[0].p, (std::vector<double>{0.0, 0.0}));
}

// Many dissonant clades or alternatives: the first 40 dissonant clades the tree lacks,
// the 8 most probable alternatives of each.
TEST(HeatMapLimits, ExtraRowsAndAlternativesAreBounded) {
    const unsigned ntax = 64;
    SubsetFigures figures(1);
    HeatMapClades clades{{}, {}, std::vector<std::string>(ntax, "t"), {}, {"gene"}};
    for (unsigned t = 0; t < ntax; ++t)
        clades.rank.push_back(t);
    Split base;  // taxa 0 and 1, in the tree; each {0, t} conflicts with it
    base.resize(ntax);
    base.setBit(0);
    base.setBit(1);
    clades.tree.push_back(base);
    figures.add(base.view(), {0.3}, {0.0});
    for (unsigned t = 2; t < ntax; ++t) {
        Split other;
        other.resize(ntax);
        other.setBit(0);
        other.setBit(t);
        figures.add(other.view(), {0.2 + 0.001 * t}, {0.0});
        clades.dissonant.push_back(other);
    }
    figures.index();
    const HeatMap map = layoutHeatMap(clades, figures);
    size_t main_rows = 0, alternatives_of_base = 0;
    for (const HeatRow& row : map.rows) {
        main_rows += !row.alternative;
        alternatives_of_base += row.alternative && main_rows == 1;
    }
    EXPECT_EQ(main_rows, 41u);
    EXPECT_EQ(alternatives_of_base, 8u);
    EXPECT_DOUBLE_EQ(map.rows[1].p[0], 0.2 + 0.001 * (ntax - 1));  // the most probable first
}

}  // namespace
}  // namespace qesta
