/*
 * Compares, orders and prints sets of taxa packed 64 to a word. SplitView counts and prints from
 * words it borrows, while toSplit copies them into a Split with storage of its own. Comparisons
 * look at the taxa alone; the clade's figures matter only to annotationComment.
 */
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
    // The first differing word decides, compared as an unsigned number. A proper subset only lacks
    // bits there, so it sorts before its superset: {0,1} is 3 and {0,1,2} is 7.
    // buildFromSplitVector relies on this.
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

unsigned SplitView::countOnBits() const {
    unsigned n = 0;
    for (unsigned i = 0; i < nwords(); ++i)
        n += popcount(_words[i]);
    return n;
}

bool SplitView::operator==(const SplitView& other) const {
    assert(other.nwords() == nwords());
    return std::equal(_words, _words + nwords(), other._words);
}

std::string SplitView::createPatternRepresentation() const {
    std::string s;
    appendPattern(s);
    return s;
}

void SplitView::appendPattern(std::string& out) const {
    const size_t first = out.size();
    out.append(_ntax, _off_symbol);
    for (unsigned i = 0; i < nwords(); ++i)
        for (uint64_t word = _words[i]; word != 0; word &= word - 1) {
            // Bit 1 of word 1 is taxon 65. Offsetting by first keeps whatever text out already
            // held.
            const unsigned t = i * 64 + static_cast<unsigned>(__builtin_ctzll(word));
            assert(t < _ntax);
            out[first + t] = _on_symbol;
        }
}

Split SplitView::toSplit() const {
    Split split;
    split.resize(_ntax);
    // setBits ORs into the words, so it needs the zeros that resize has just left.
    split.setBits(_words);
    return split;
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
