/*
 * Turns text, numbers, labels and shares into pieces of markup for the page and its figures.
 * appendLabel builds on escapeMarkup and svgNumber, and the two colour functions differ only in
 * the stops they hand to rampColour.
 */
#include "page/markup.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "util/append_format.hpp"

namespace qesta {

namespace {

struct Rgb {
    double r, g, b;
};

// The colour at t in [0, 1] of evenly spaced stops.
template <size_t N>
std::string rampColour(const std::array<Rgb, N>& stops, double t) {
    // NaN counts as 0, because clamp would let it through and the cast below would be undefined.
    // The result runs from 0 to N - 1, one unit per gap between stops.
    t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0) * (N - 1);
    // The limit N - 2 keeps stops[i + 1] in range at the top: with three stops, 1 becomes t = 2, i
    // = 1, f = 1, which is the last stop. For probabilityColour, 0.25 becomes t = 0.5, i = 0, f =
    // 0.5 and gives #b5d7eb.
    const size_t i = std::min(static_cast<size_t>(t), N - 2);
    const double f = t - static_cast<double>(i);
    auto mix = [f](double a, double b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
    std::string colour;
    appendFormat(colour, "#%02x%02x%02x", mix(stops[i].r, stops[i + 1].r), mix(stops[i].g, stops[i + 1].g),
                 mix(stops[i].b, stops[i + 1].b));
    return colour;
}

}  // namespace

std::string escapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string svgNumber(double value) {
    std::string text;
    appendFormat(text, "%.2f", value);
    // Two decimals are printed, so the point stops this loop before the whole part: 100.00 ends as
    // 100 and 10.50 as 10.5. A tiny negative such as -0.001 becomes -0, which the return turns
    // into 0.
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text == "-0" ? "0" : text;
}

void appendLabel(std::string& out, const Label& label, const char* css_class, const std::string& extra) {
    // Indexed by Label::Anchor, so the order must follow that enum.
    static const char* const anchors[] = {"start", "middle", "end"};
    out += "<text class=\"" + std::string(css_class) + "\" x=\"" + svgNumber(label.x) + "\" y=\"" + svgNumber(label.y) +
           "\" font-size=\"" + svgNumber(label.size) + "\"";
    if (label.anchor != Label::Anchor::kStart)
        out += " text-anchor=\"" + std::string(anchors[static_cast<int>(label.anchor)]) + "\"";
    // extra goes in unescaped and must begin with a space to stand apart from the attribute before
    // it.
    out += extra + ">" + escapeMarkup(label.text) + "</text>\n";
}

std::string probabilityColour(double p) {
    static const std::array<Rgb, 3> stops = {{{255, 255, 255}, {107, 174, 214}, {8, 48, 107}}};
    return rampColour(stops, p);
}

std::string dissonanceColour(double share) {
    static const std::array<Rgb, 3> stops = {{{69, 117, 180}, {254, 224, 144}, {215, 48, 39}}};
    return rampColour(stops, share);
}

}  // namespace qesta
