/*
 * Pins the exact text of the page helpers: escaped markup, rounded numbers, colours along two
 * ramps, and a label written as an SVG text element.
 */
#include "page/markup.hpp"

#include <gtest/gtest.h>

namespace qesta {
namespace {

TEST(Markup, EscapesEverythingMarkupReads) {
    EXPECT_EQ(escapeMarkup("a<b>&\"c\" 'd'"), "a&lt;b&gt;&amp;&quot;c&quot; &#39;d&#39;");
    EXPECT_EQ(escapeMarkup("Homo sapiens \u00e9"), "Homo sapiens \u00e9");
}

TEST(Markup, NumbersWithoutNeedlessDigits) {
    // Values round to two decimals and drop trailing zeros; -0.001 rounds to zero and must not
    // keep its sign as "-0".
    const std::pair<double, const char*> cases[] = {
        {12.0, "12"}, {12.5, "12.5"}, {0.126, "0.13"}, {-0.001, "0"}, {1234.567, "1234.57"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(svgNumber(value), text) << value;
}

TEST(Markup, ColourRampsEndToEnd) {
    EXPECT_EQ(probabilityColour(0.0), "#ffffff");
    EXPECT_EQ(probabilityColour(1.0), "#08306b");
    // A probability above 1 takes the colour of the ramp's end.
    EXPECT_EQ(probabilityColour(2.0), "#08306b");
    EXPECT_EQ(dissonanceColour(0.0), "#4575b4");
    EXPECT_EQ(dissonanceColour(0.5), "#fee090");
    EXPECT_EQ(dissonanceColour(1.0), "#d73027");
}

TEST(Markup, LabelAsSvgText) {
    std::string out;
    appendLabel(out, {10, 20.5, "A & B", 12, Label::Anchor::kEnd}, "tip");
    EXPECT_EQ(out, "<text class=\"tip\" x=\"10\" y=\"20.5\" font-size=\"12\" text-anchor=\"end\">A &amp; B</text>\n");
}

}  // namespace
}  // namespace qesta
