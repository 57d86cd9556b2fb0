#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

namespace qesta {

// Whether two sets of taxa of n words each conflict: they overlap and neither holds
// the other (the test of Split::conflictsWith). Decided over all the words together,
// so that it does not depend on how the taxa are numbered.
inline bool wordsConflict(const uint64_t* a, const uint64_t* b, unsigned n) {
    bool overlap = false;
    bool a_in_b = true;
    bool b_in_a = true;
    for (unsigned i = 0; i < n; ++i) {
        const uint64_t m = a[i] & b[i];
        overlap = overlap || m != 0;
        a_in_b = a_in_b && m == a[i];
        b_in_a = b_in_a && m == b[i];
    }
    return overlap && !a_in_b && !b_in_a;
}

// What a quick conflict test needs of a set of taxa beside its words.
struct WordsSketch {
    uint64_t fold = 0;    // the words ORed together
    uint64_t spread = 0;  // bit i % 64 for every word i that holds a taxon
    unsigned count = 0;   // taxa in the set
};

inline WordsSketch sketchOf(const uint64_t* words, unsigned n) {
    WordsSketch sketch;
    for (unsigned i = 0; i < n; ++i) {
        sketch.fold |= words[i];
        sketch.spread |= words[i] != 0 ? uint64_t(1) << (i % 64) : 0;
        sketch.count += static_cast<unsigned>(__builtin_popcountll(words[i]));
    }
    return sketch;
}

// wordsConflict(a, b, n) reading only the words of the smaller set: when it holds no
// more taxa than the other, the other inside it means they are equal, so they
// conflict when they overlap and it is not inside the other. Sets whose folds do not
// meet are disjoint.
inline bool sketchedConflict(const uint64_t* a, const WordsSketch& sa, const uint64_t* b, const WordsSketch& sb,
                             unsigned n) {
    if ((sa.fold & sb.fold) == 0)
        return false;
    const bool a_smaller = sa.count <= sb.count;
    const uint64_t* small = a_smaller ? a : b;
    const uint64_t* large = a_smaller ? b : a;
    bool overlap = false;
    bool inside = true;
    for (uint64_t spread = a_smaller ? sa.spread : sb.spread; spread != 0; spread &= spread - 1)
        for (unsigned i = static_cast<unsigned>(__builtin_ctzll(spread)); i < n; i += 64) {
            const uint64_t m = small[i] & large[i];
            overlap = overlap || m != 0;
            inside = inside && m == small[i];
        }
    return overlap && !inside;
}

// A set of taxa (0-based taxon indices) as bits in 64-bit words, with the four
// figures of the clade it stands for.
class Split {
public:
    Split();

    void resize(unsigned nleaves);
    void clear();
    void setBit(unsigned t);
    bool isBitSet(unsigned t) const;
    void addSplit(const Split& other);
    bool isSubsetOf(const Split& other) const;
    bool isLessThan(const Split& other) const;
    bool operator<(const Split& other) const { return isLessThan(other); }
    bool operator==(const Split& other) const;
    unsigned countOnBits() const;
    bool conflictsWith(const Split& other) const;
    // One character per taxon: '*' in the split, '-' out of it.
    std::string createPatternRepresentation() const;
    // Appends that pattern to out.
    void appendPattern(std::string& out) const;
    // The Newick comment carrying P, I, D and IC (IC shown as 1 once P reaches 1).
    std::string annotationComment() const;
    // IC as the annotation shows it: 1 once P reaches 1.
    double shownIC() const { return _prob < 1.0 ? _ic : 1.0; }

    const std::vector<uint64_t>& words() const { return _unit; }
    unsigned ntax() const { return _split_ntax; }

    double _info = 0.0;
    double _prob = 0.0;
    double _ic = -1.0;
    double _dissonance = 0.0;

private:
    static unsigned unitsFor(unsigned ntax) { return ntax == 0 ? 1 : (ntax - 1) / 64 + 1; }

    std::vector<uint64_t> _unit;
    static constexpr unsigned _bits_per_unit = 64;
    static constexpr uint64_t _unity = 1;
    static constexpr char _on_symbol = '*';
    static constexpr char _off_symbol = '-';
    unsigned _split_ntax = 4;
    unsigned _nunits = 1;
};

// Inline: these run for every node of every tree read.

inline void Split::resize(unsigned nleaves) {
    _split_ntax = nleaves;
    _nunits = unitsFor(nleaves);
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

inline bool Split::isBitSet(unsigned t) const {
    assert(t < _split_ntax);
    return (_unit[t / _bits_per_unit] & (_unity << (t % _bits_per_unit))) != 0;
}

inline void Split::addSplit(const Split& other) {
    for (unsigned i = 0; i < _nunits; ++i)
        _unit[i] |= other._unit[i];
}

}  // namespace qesta
