#pragma once

#include <vector>

#include "tree/split.hpp"

namespace qesta {

// A clade of the pooled sample with its figures.
struct CladeInfo {
    Split split;
    double ipct;  // merged information, in percent of the prior entropy
    double d;     // dissonance
    double w;     // merged posterior probability
};
using CladeInfoList = std::vector<CladeInfo>;

// Orders the list by one figure, largest first; ties keep their order, NaN goes last.
// Sorted on up to threads threads.
void sortCladeInfo(CladeInfoList& list, double CladeInfo::*figure, unsigned threads = 1);

}  // namespace qesta
