#include "draw/figure_parts.hpp"

namespace qesta {

namespace {

constexpr double kCharWidth = 0.62;  // of the font size; wider than the average of common sans-serif fonts
constexpr double kAscent = 0.8;
constexpr double kDescent = 0.25;

}  // namespace

double textWidth(std::string_view text, double size) {
    size_t chars = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)  // one per UTF-8 character
            ++chars;
    return static_cast<double>(chars) * kCharWidth * size;
}

Box Label::box() const {
    const double width = textWidth(text, size);
    double left = x;
    if (anchor == Anchor::kMiddle)
        left -= width / 2;
    else if (anchor == Anchor::kEnd)
        left -= width;
    return {left, y - kAscent * size, width, (kAscent + kDescent) * size};
}

}  // namespace qesta
