#pragma once

#include <initializer_list>
#include <string>

#include "tree/split.hpp"

namespace qesta::test {

// A split over ntax taxa holding the given 1-based taxon numbers.
inline Split ofTaxa(unsigned ntax, std::initializer_list<unsigned> taxa) {
    Split s;
    s.resize(ntax);
    for (unsigned t : taxa)
        s.setBit(t - 1);
    return s;
}

// The split of a pattern string: one character per taxon, '*' for a taxon in it.
inline Split ofPattern(const std::string& pattern) {
    Split s;
    s.resize(static_cast<unsigned>(pattern.size()));
    for (unsigned i = 0; i < pattern.size(); ++i)
        if (pattern[i] == '*')
            s.setBit(i);
    return s;
}

}  // namespace qesta::test
