#include "newick/newick_scan.hpp"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/chars.hpp"

namespace qesta {

namespace {

constexpr size_t npos = std::string_view::npos;

// First '(' or ',' at or after p, or npos.
size_t findStart(std::string_view text, size_t p) {
    size_t found = findOpenOrComma(text.data(), p, text.size());
    return found == text.size() ? npos : found;
}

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
        while ((pos = findStart(_text, pos)) != npos) {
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
        return p < _text.size() && isNewickClass(_text[p], kNewickLookahead) ? p : npos;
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
            while (p < _text.size() && !isNewickClass(_text[p], kNewickSpace | kNewickLookahead))
                ++p;
            _stop = p;
            _stop_end = p < _text.size() && !isNewickSpace(_text[p]) ? p : lookaheadAfter(p);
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
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr uint64_t kMaxExactMantissa = uint64_t(1) << 53;
constexpr size_t kMaxMantissaDigits = 19;
constexpr int kMaxExponent = 9999;

static_assert(FLT_EVAL_METHOD == 0, "the exact fast path needs plain double arithmetic");

double viaStrtod(std::string_view text) { return std::strtod(std::string(text).c_str(), nullptr); }

// Appends the digits from p on to mantissa; returns their end.
const char* readDigits(const char* p, const char* end, uint64_t& mantissa) {
    for (; p != end && isDigit(*p); ++p)
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    return p;
}

// Adds an exponent part ('e' or 'E', a sign, digits) at p; returns its end, p if
// there is none, nullptr if it is too large to matter here.
const char* readExponent(const char* p, const char* end, int& exponent) {
    if (end - p < 2 || (*p != 'e' && *p != 'E'))
        return p;
    const char* e = p + 1;
    bool negative = *e == '-';
    if (*e == '+' || *e == '-')
        ++e;
    if (e == end || !isDigit(*e))
        return p;
    int value = 0;
    for (; e != end && isDigit(*e); ++e) {
        if (value > kMaxExponent)
            return nullptr;
        value = value * 10 + (*e - '0');
    }
    exponent += negative ? -value : value;
    return e;
}

}  // namespace

unsigned countNewickLeaves(std::string_view text) { return LeafLabelCounter(text).count(); }

bool hasRootedBinaryShape(std::string_view text, unsigned leaves) {
    unsigned depth = 0;
    unsigned commas = 0;
    unsigned base_commas = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '\'')
            quoted = !quoted;  // '' inside quotes turns twice
        else if (quoted)
            continue;
        else if (c == '(')
            ++depth;
        else if (c == ')')
            depth -= depth > 0;
        else if (c == ',') {
            ++commas;
            base_commas += depth == 1;
        }
    }
    return base_commas == 1 && commas + 1 == leaves;
}

// A mantissa up to 2^53 times an exact power of ten is one correctly rounded
// operation, as strtod rounds. Leading zeros count among the at most 19 digits
// read here; longer numbers go to strtod.
size_t readDecimal(std::string_view text, double& value) {
    value = 0.0;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    uint64_t mantissa = 0;
    const char* digits = p;
    p = readDigits(p, end, mantissa);
    size_t ndigits = static_cast<size_t>(p - digits);
    int exponent = 0;
    if (p != end && *p == '.') {
        const char* fraction = ++p;
        p = readDigits(p, end, mantissa);
        exponent = -static_cast<int>(p - fraction);
        ndigits += static_cast<size_t>(p - fraction);
    }
    if (ndigits == 0)
        return 0;
    if (ndigits > kMaxMantissaDigits || !(p = readExponent(p, end, exponent)))
        return npos;
    double v = static_cast<double>(mantissa);
    if (mantissa != 0) {
        if (mantissa > kMaxExactMantissa || exponent < -kMaxExactPower || exponent > kMaxExactPower)
            return npos;
        v = exponent < 0 ? v / kExactPowersOfTen[-exponent] : v * kExactPowersOfTen[exponent];
    }
    value = negative ? -v : v;
    return static_cast<size_t>(p - begin);
}

double leadingDouble(std::string_view text) {
    size_t p = 0;
    while (p < text.size() && isNewickSpace(text[p]))
        ++p;
    text.remove_prefix(p);
    size_t s = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    bool letters = s < text.size() && !isDigit(text[s]) && text[s] != '.';
    bool hexadecimal = s + 1 < text.size() && text[s] == '0' && (text[s + 1] == 'x' || text[s + 1] == 'X');
    double value;
    if (letters || hexadecimal || readDecimal(text, value) == npos)  // infinity, NaN, rounding
        return viaStrtod(text);
    return value;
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
