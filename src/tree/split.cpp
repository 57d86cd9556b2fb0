#include "tree/split.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

#include "util/append_format.hpp"

namespace qesta {

namespace {

unsigned popcount(uint64_t word) { return static_cast<unsigned>(__builtin_popcountll(word)); }

}  // namespace

Split::Split() : _unit(1, 0) {}

bool Split::isSubsetOf(const Split& other) const {
    for (unsigned i = 0; i < _nunits; ++i)
        if ((_unit[i] & other._unit[i]) != _unit[i])
            return false;
    return true;
}

bool Split::isLessThan(const Split& other) const {
    assert(_unit.size() == other._unit.size());
    for (size_t i = 0; i < _unit.size(); ++i)
        if (_unit[i] != other._unit[i])
            return _unit[i] < other._unit[i];
    return false;
}

bool Split::operator==(const Split& other) const {
    for (size_t i = 0; i < _unit.size(); ++i)
        if (_unit[i] != other._unit[i])
            return false;
    return true;
}

unsigned Split::countOnBits() const {
    unsigned n = 0;
    for (uint64_t word : _unit)
        n += popcount(word);
    return n;
}

bool Split::conflictsWith(const Split& other) const { return wordsConflict(_unit.data(), other._unit.data(), _nunits); }

std::string Split::createPatternRepresentation() const {
    std::string s;
    appendPattern(s);
    return s;
}

void Split::appendPattern(std::string& out) const {
    const size_t first = out.size();
    out.append(_split_ntax, _off_symbol);
    for (unsigned i = 0; i < _nunits; ++i)
        for (uint64_t word = _unit[i]; word != 0; word &= word - 1) {
            const unsigned t = i * _bits_per_unit + static_cast<unsigned>(__builtin_ctzll(word));
            assert(t < _split_ntax);
            out[first + t] = _on_symbol;
        }
}

std::string Split::annotationComment() const {
    const std::pair<const char*, double> figures[] = {
        {"[&P=", _prob}, {",I=", _info}, {",D=", _dissonance}, {",IC=", shownIC()}};
    std::string comment;
    for (const auto& [label, value] : figures) {
        comment += label;
        appendFixed(comment, value, 0, 5);
    }
    return comment + "]";
}

}  // namespace qesta
