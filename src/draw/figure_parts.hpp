#pragma once

#include <string>
#include <string_view>

namespace qesta {

// The white space around every figure.
constexpr double kFigureMargin = 12;

// A rectangle of a figure; y grows downwards.
struct Box {
    double x, y, width, height;

    bool overlaps(const Box& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
    }
};

struct Line {
    double x1, y1, x2, y2;
};

// A line of text at its baseline point; anchor as SVG's text-anchor.
struct Label {
    enum class Anchor { kStart, kMiddle, kEnd };

    double x = 0, y = 0;
    std::string text;
    double size = 0;  // font size
    Anchor anchor = Anchor::kStart;

    // The room the text takes, from its estimated width.
    Box box() const;
};

// Width of text in a sans-serif font of the size: a generous estimate per character, so
// that labels placed by it do not overlap in any common font.
double textWidth(std::string_view text, double size);

}  // namespace qesta
