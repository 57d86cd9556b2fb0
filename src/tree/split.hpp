#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

namespace qesta {

// Whether two sets of taxa of n words each conflict: they overlap and neither holds
// the other (the test of Split::conflictsWith). Decided over all the words together,
// so that it does not depend on how the taxa are numbered; without branches.
inline bool wordsConflict(const uint64_t* a, const uint64_t* b, unsigned n) {
    uint64_t both = 0;
    uint64_t a_only = 0;
    uint64_t b_only = 0;
    for (unsigned i = 0; i < n; ++i) {
        both |= a[i] & b[i];
        a_only |= a[i] & ~b[i];
        b_only |= b[i] & ~a[i];
    }
    return both != 0 && a_only != 0 && b_only != 0;
}

class Split;

// The words of a set of ntax taxa: one per 64 taxa, and one for none.
inline unsigned splitWords(unsigned ntax) { return ntax == 0 ? 1 : (ntax - 1) / 64 + 1; }

// A set of taxa read in place, laid out as a Split holds it.
class SplitView {
public:
    SplitView() = default;  // of no words: to be assigned
    SplitView(const uint64_t* words, unsigned ntax) : _words(words), _ntax(ntax) {}

    const uint64_t* words() const { return _words; }
    unsigned nwords() const { return splitWords(_ntax); }
    unsigned ntax() const { return _ntax; }
    bool isBitSet(unsigned t) const {
        assert(t < _ntax);
        return (_words[t / 64] >> (t % 64) & 1) != 0;
    }
    unsigned countOnBits() const;
    bool conflictsWith(const SplitView& other) const { return wordsConflict(_words, other._words, nwords()); }
    bool operator==(const SplitView& other) const;
    // One character per taxon: '*' in the set, '-' out of it.
    std::string createPatternRepresentation() const;
    // Appends that pattern to out.
    void appendPattern(std::string& out) const;
    // A Split of its own with these taxa.
    Split toSplit() const;

private:
    static constexpr char _on_symbol = '*';
    static constexpr char _off_symbol = '-';

    const uint64_t* _words = nullptr;
    unsigned _ntax = 0;
};

// A set of taxa (0-based taxon indices) as bits in 64-bit words, with the four
// figures of the clade it stands for.
class Split {
public:
    Split();

    void resize(unsigned nleaves);
    void clear();
    void setBit(unsigned t);
    // Sets the taxa of words, a word per 64 taxa (none past the split's).
    void setBits(const uint64_t* words);
    bool isBitSet(unsigned t) const;
    void addSplit(const Split& other);
    bool isSubsetOf(const Split& other) const;
    bool isLessThan(const Split& other) const;
    bool operator<(const Split& other) const { return isLessThan(other); }
    bool operator==(const Split& other) const;
    unsigned countOnBits() const { return view().countOnBits(); }
    bool conflictsWith(const Split& other) const { return view().conflictsWith(other.view()); }
    std::string createPatternRepresentation() const { return view().createPatternRepresentation(); }
    void appendPattern(std::string& out) const { view().appendPattern(out); }
    // The Newick comment carrying P, I, D and IC (IC shown as 1 once P reaches 1).
    std::string annotationComment() const;
    // IC as the annotation shows it: 1 once P reaches 1.
    double shownIC() const { return _prob < 1.0 ? _ic : 1.0; }

    const std::vector<uint64_t>& words() const { return _unit; }
    unsigned ntax() const { return _split_ntax; }
    // The split read in place, while it lives and keeps its taxa.
    SplitView view() const& { return {_unit.data(), _split_ntax}; }
    SplitView view() const&& = delete;

    double _info = 0.0;
    double _prob = 0.0;
    double _ic = -1.0;
    double _dissonance = 0.0;

private:
    std::vector<uint64_t> _unit;
    static constexpr unsigned _bits_per_unit = 64;
    static constexpr uint64_t _unity = 1;
    unsigned _split_ntax = 4;
    unsigned _nunits = 1;
};

// Inline: these run for every node of every tree read.

inline void Split::resize(unsigned nleaves) {
    _split_ntax = nleaves;
    _nunits = splitWords(nleaves);
    if (_unit.size() != _nunits)
        _unit.resize(_nunits);
    clear();
}

inline void Split::clear() {
    std::fill(_unit.begin(), _unit.end(), 0);
    _info = 0.0;
    _prob = 0.0;
    _dissonance = 0.0;
    _ic = -1.0;
}

inline void Split::setBit(unsigned t) {
    assert(t < _split_ntax);
    _unit[t / _bits_per_unit] |= _unity << (t % _bits_per_unit);
}

inline void Split::setBits(const uint64_t* words) {
    for (size_t w = 0; w < _unit.size(); ++w)
        _unit[w] |= words[w];
    assert(_split_ntax % _bits_per_unit == 0 || (_unit.back() >> (_split_ntax % _bits_per_unit)) == 0);
}

inline bool Split::isBitSet(unsigned t) const {
    assert(t < _split_ntax);
    return (_unit[t / _bits_per_unit] & (_unity << (t % _bits_per_unit))) != 0;
}

inline void Split::addSplit(const Split& other) {
    for (unsigned i = 0; i < _nunits; ++i)
        _unit[i] |= other._unit[i];
}

}  // namespace qesta
