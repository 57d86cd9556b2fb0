/*
 * Checks how cladeLabel turns a set of taxa into a short text: which names it shows, in what
 * order, and where it cuts long ones.
 */
#include "draw/clade_label.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tree/split_helpers.hpp"

namespace qesta {
namespace {

using test::ofPattern;

TEST(CladeLabel, NamesUpToThreeElseFirstAndLastInTipOrder) {
    const std::vector<std::string> names = {
        "Homo", "Pan", "Gorilla", "Cebus", "Ateles", "Aotus", "Saimiri_sciureus_with_a_very_long_name"};
    // Indexed by taxon, not by position: Homo, taxon 0, has rank 2 and so comes third in "Gorilla,
    // Pan, Homo".
    const std::vector<unsigned> rank = {2, 1, 0, 3, 6, 5, 4};  // tips: Gorilla Pan Homo Cebus Saimiri Aotus Ateles
    struct Case {
        const char* pattern;
        const char* label;
    } cases[] = {
        {"*------", "Homo"},
        {"***----", "Gorilla, Pan, Homo"},
        {"---****", "Cebus ... Ateles (4 taxa)"},
        {"------*", "Saimiri_sciureus_with_a\u2026"},
        {"---*--*", "Cebus, Saimiri_sciureus_with_a\u2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cladeLabel(ofPattern(c.pattern), names, rank), c.label) << c.pattern;
}

TEST(CladeLabel, CutsNamesBetweenCharacters) {
    // The long name above keeps 23 bytes; here that would split the first two-byte character, so
    // just 22 are kept.
    const std::string name = std::string(22, 'x') + "\u00e9\u00e9\u00e9";  // é at bytes 22-23: cut before it
    EXPECT_EQ(cladeLabel(ofPattern("*--"), {name, "b", "c"}, {0, 1, 2}), std::string(22, 'x') + "\u2026");
}

}  // namespace
}  // namespace qesta
