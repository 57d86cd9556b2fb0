#pragma once

#include <initializer_list>

#include "split.hpp"

namespace qesta::test {

// A split over ntax taxa holding the given 1-based taxon numbers.
inline Split ofTaxa(unsigned ntax, std::initializer_list<unsigned> taxa) {
    Split s;
    s.resize(ntax);
    for (unsigned t : taxa)
        s.setBit(t - 1);
    return s;
}

}  // namespace qesta::test
