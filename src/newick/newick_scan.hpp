#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qesta {

// Character classes of Newick text, one bit each, for table-driven scanning.
enum NewickCharClass : uint8_t {
    kNewickSpace = 1,        // blank, tab, newline, vertical tab, form feed, carriage return
    kNewickLookahead = 2,    // ',' ')' ':': what may follow a leaf label
    kNewickLengthEnd = 4,    // ')' ',' and whitespace: what ends an edge length
    kNewickLabelEnd = 8,     // whitespace ':' ',' ')': what ends an unquoted label
    kNewickLengthChar = 16,  // digits '+' '-' '.' 'e' 'E'
    kNewickOpen = 32,        // '('
};

namespace detail {
constexpr std::array<uint8_t, 256> newickCharClasses() {
    std::array<uint8_t, 256> classes{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        classes[c] |= kNewickSpace | kNewickLengthEnd | kNewickLabelEnd;
    for (unsigned char c : {',', ')', ':'})
        classes[c] |= kNewickLookahead | kNewickLabelEnd;
    for (unsigned char c : {',', ')'})
        classes[c] |= kNewickLengthEnd;
    for (unsigned char c = '0'; c <= '9'; ++c)
        classes[c] |= kNewickLengthChar;
    for (unsigned char c : {'+', '-', '.', 'e', 'E'})
        classes[c] |= kNewickLengthChar;
    classes['('] |= kNewickOpen;
    return classes;
}
inline constexpr std::array<uint8_t, 256> kNewickCharClasses = newickCharClasses();
}  // namespace detail

inline bool isNewickClass(char c, uint8_t classes) {
    return (detail::kNewickCharClasses[static_cast<unsigned char>(c)] & classes) != 0;
}

inline bool isNewickSpace(char c) { return isNewickClass(c, kNewickSpace); }

// Number of leaf labels as successive, non-overlapping matches of
//   [(,]\s*(\d+|\S+?|['][\s\S]+?['])\s*(?=[,):])
// from the start of the text (each search resumes where the previous match ended).
unsigned countNewickLeaves(std::string_view text);

// Whether the outermost parentheses of a description hold two subtrees and the whole
// of it leaves leaves (one more than its commas), as a rooted binary tree does.
// Commas in quoted labels do not count.
bool hasRootedBinaryShape(std::string_view text, unsigned leaves);

// Reads the decimal number at the start of the text as atof would: an optional
// sign, digits with at most one point, an optional exponent. Returns the length
// read (0 when there are no digits, value then 0.0), or npos when the number
// needs strtod to be rounded right (many digits, large exponents).
size_t readDecimal(std::string_view text, double& value);

// The value the C library's atof gives for the text: its longest leading decimal
// floating-point number, 0.0 if there is none.
double leadingDouble(std::string_view text);

// The value the C library's atoi gives for the text (leading whitespace, an
// optional sign, then digits), except that values beyond 10^12 in size are
// capped there instead of overflowing.
long long leadingInteger(std::string_view text);

}  // namespace qesta
