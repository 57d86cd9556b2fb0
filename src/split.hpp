/*
 * Holds a taxon set as a value that is sized by resize before setBit fills it, as
 * CcdMaximiser::newick does with its ingroup. operator< forwards to isLessThan, so sorted
 * containers and direct calls share one order. The public figures go along with the bits when a
 * Split is copied.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qesta {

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
    unsigned countOffBits() const;
    bool conflictsWith(const Split& other) const;
    std::string createPatternRepresentation() const;
    void createFromPattern(const std::string& pattern);

    // A reference into this Split, good only while it lives; copy the words to keep them longer.
    const std::vector<uint64_t>& words() const { return _unit; }
    unsigned ntax() const { return _split_ntax; }

    double _info = 0.0;
    double _prob = 0.0;
    double _ic = -1.0;
    double _dissonance = 0.0;

private:
    std::vector<uint64_t> _unit;
    unsigned _bits_per_unit = 64;
    uint64_t _unity = 1;
    unsigned _split_ntax = 4;
    unsigned _nunits = 1;
    char _on_symbol = '*';
    char _off_symbol = '-';
    char _excluded_symbol = 'x';
    std::vector<unsigned> _excluded;
};

}  // namespace qesta
