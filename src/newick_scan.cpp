#include "newick_scan.hpp"

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace qesta {

namespace {

constexpr size_t npos = std::string_view::npos;

bool isLookahead(char c) { return c == ',' || c == ')' || c == ':'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Finds the successive matches of the leaf-label pattern. At a start s ('(' or ','),
// with q the first non-blank after it:
//  - \S+? takes the shortest run of non-blanks from q after which (blanks allowed)
//    one of ",):" follows; the match ends before that character;
//  - \d+ matches nothing that \S+? would not match with the same end, so it is
//    not tried;
//  - a quoted label (q holds a quote) ends at the first later quote, at least two
//    characters on, that is followed (blanks allowed) by one of ",):".
// Starts only move forward, so the last "stop" and "closing quote" found are kept
// and reused while they lie ahead: the whole count is one linear pass.
class LeafLabelCounter {
public:
    explicit LeafLabelCounter(std::string_view text) : _text(text) {}

    unsigned count() {
        unsigned n = 0;
        size_t pos = 0;
        while ((pos = _text.find_first_of("(,", pos)) != npos) {
            size_t end = matchAt(pos);
            if (end == npos) {
                ++pos;
            } else {
                ++n;
                pos = end;
            }
        }
        return n;
    }

private:
    size_t skipSpace(size_t p) const {
        while (p < _text.size() && isNewickSpace(_text[p]))
            ++p;
        return p;
    }

    // Position of the lookahead character after any blanks from p, or npos.
    size_t lookaheadAfter(size_t p) const {
        p = skipSpace(p);
        return p < _text.size() && isLookahead(_text[p]) ? p : npos;
    }

    size_t matchAt(size_t start) {
        size_t q = skipSpace(start + 1);
        if (q == _text.size())
            return npos;
        size_t end = lazyRunEnd(q + 1);
        if (end == npos && _text[q] == '\'')
            end = quotedEnd(q + 2);
        return end;
    }

    // End of the \S+? alternative whose run has its second character at from.
    size_t lazyRunEnd(size_t from) {
        if (!_stop_known || from > _stop) {
            size_t p = from;
            while (p < _text.size() && !isNewickSpace(_text[p]) && !isLookahead(_text[p]))
                ++p;
            _stop = p;
            _stop_end = p < _text.size() && isLookahead(_text[p]) ? p : lookaheadAfter(p);
            _stop_known = true;
        }
        return _stop_end;
    }

    // End of the quoted alternative whose closing quote is at from or later.
    size_t quotedEnd(size_t from) {
        if (!_quote_known || (_quote != npos && from > _quote)) {
            _quote = npos;
            _quote_end = npos;
            for (size_t p = from; p < _text.size(); ++p) {
                if (_text[p] != '\'')
                    continue;
                size_t end = lookaheadAfter(p + 1);
                if (end != npos) {
                    _quote = p;
                    _quote_end = end;
                    break;
                }
            }
            _quote_known = true;
        }
        return _quote_end;
    }

    std::string_view _text;
    bool _stop_known = false;
    size_t _stop = 0;  // first blank, ',', ')', ':' or end at or after the last query
    size_t _stop_end = npos;
    bool _quote_known = false;
    size_t _quote = npos;  // last closing quote found (npos: none from the last query on)
    size_t _quote_end = npos;
};

// Powers of ten that doubles hold exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr uint64_t kMaxExactMantissa = uint64_t(1) << 53;
constexpr int kMaxMantissaDigits = 19;

static_assert(FLT_EVAL_METHOD == 0, "the exact fast path needs plain double arithmetic");

double viaStrtod(std::string_view text) { return std::strtod(std::string(text).c_str(), nullptr); }

}  // namespace

unsigned countLeafLabels(std::string_view text) { return LeafLabelCounter(text).count(); }

// A mantissa below 2^53 times an exact power of ten is one correctly rounded
// operation, as strtod rounds; everything else goes to strtod itself.
double leadingDouble(std::string_view text) {
    size_t p = 0;
    size_t n = text.size();
    while (p < n && isNewickSpace(text[p]))
        ++p;
    bool negative = false;
    if (p < n && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    if (p == n)
        return 0.0;
    bool decimal = (isDigit(text[p]) || text[p] == '.') &&
                   !(p + 1 < n && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X'));
    if (!decimal)  // infinity, NaN, hexadecimal or no number
        return viaStrtod(text);
    uint64_t mantissa = 0;
    int digits = 0;
    int exponent = 0;
    bool any_digit = false;
    for (bool fraction = false; p < n; ++p) {
        char c = text[p];
        if (c == '.' && !fraction) {
            fraction = true;
            continue;
        }
        if (!isDigit(c))
            break;
        any_digit = true;
        if (fraction)
            --exponent;
        if (mantissa == 0 && c == '0')
            continue;
        if (++digits > kMaxMantissaDigits)
            return viaStrtod(text);
        mantissa = mantissa * 10 + uint64_t(c - '0');
    }
    if (!any_digit)
        return 0.0;
    if (p + 1 < n && (text[p] == 'e' || text[p] == 'E')) {
        size_t e = p + 1;
        bool exponent_negative = false;
        if (text[e] == '+' || text[e] == '-')
            exponent_negative = text[e++] == '-';
        if (e < n && isDigit(text[e])) {
            int value = 0;
            for (; e < n && isDigit(text[e]); ++e) {
                if (value > 9999)
                    return viaStrtod(text);
                value = value * 10 + (text[e] - '0');
            }
            exponent += exponent_negative ? -value : value;
        }
    }
    double value = static_cast<double>(mantissa);
    if (mantissa != 0) {
        if (mantissa > kMaxExactMantissa || exponent < -kMaxExactPower || exponent > kMaxExactPower)
            return viaStrtod(text);
        value = exponent < 0 ? value / kExactPowersOfTen[-exponent] : value * kExactPowersOfTen[exponent];
    }
    return negative ? -value : value;
}

long long leadingInteger(std::string_view text) {
    constexpr long long kCap = 1000000000000LL;
    size_t p = 0;
    size_t n = text.size();
    while (p < n && isNewickSpace(text[p]))
        ++p;
    bool negative = false;
    if (p < n && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    long long value = 0;
    for (; p < n && isDigit(text[p]); ++p)
        if (value < kCap)
            value = value * 10 + (text[p] - '0');
    if (value > kCap)
        value = kCap;
    return negative ? -value : value;
}

}  // namespace qesta
