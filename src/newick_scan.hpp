#pragma once

#include <cstddef>
#include <string_view>

namespace qesta {

// Blank, tab, newline, vertical tab, form feed, carriage return.
inline bool isNewickSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Number of leaf labels as successive, non-overlapping matches of
//   [(,]\s*(\d+|\S+?|['][\s\S]+?['])\s*(?=[,):])
// from the start of the text (each search resumes where the previous match ended).
unsigned countLeafLabels(std::string_view text);

// The value the C library's atof gives for the text: its longest leading decimal
// floating-point number, 0.0 if there is none.
double leadingDouble(std::string_view text);

// The value the C library's atoi gives for the text (leading whitespace, an
// optional sign, then digits), except that values beyond 10^12 in size are
// capped there instead of overflowing.
long long leadingInteger(std::string_view text);

}  // namespace qesta
