#pragma once

#include <string>
#include <string_view>

#include "draw/figure_parts.hpp"

namespace qesta {

// Text with &, <, > and quotes written as entities: safe in XML and HTML text and attributes.
std::string escapeMarkup(std::string_view text);

// A coordinate or length as SVG takes it (two decimals at most).
std::string svgNumber(double value);

// Appends <text> of a label with a class (and optional extra attributes).
void appendLabel(std::string& out, const Label& label, const char* css_class, const std::string& extra = "");

// Colours of the figures: p* in [0, 1] from white to deep blue; shares of the largest D
// in [0, 1] from blue through pale yellow to red.
std::string probabilityColour(double p);
std::string dissonanceColour(double share);

}  // namespace qesta
