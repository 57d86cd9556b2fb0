#pragma once

#include <algorithm>
#include <vector>

#include "summary/clade_info.hpp"
#include "tree/split.hpp"

namespace qesta::test {

// A clade with its figures, for lists made by hand.
struct CladeEntry {
    Split split;
    double ipct, d, w;
};

// The clades, in the order given, their splits in a block of their own (all of the
// first's taxa).
inline Clades cladesOf(const std::vector<CladeEntry>& entries) {
    Clades clades{SplitBlock(entries.size(), entries.empty() ? 0 : entries.front().split.ntax()), {}};
    for (size_t i = 0; i < entries.size(); ++i) {
        const CladeEntry& e = entries[i];
        std::copy(e.split.words().begin(), e.split.words().end(), clades.splits.words(i));
        clades.list.push_back({clades.splits[i], e.ipct, e.d, e.w});
    }
    return clades;
}

}  // namespace qesta::test
