#pragma once

#include <cstdint>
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
void sortCladeInfo(CladeInfoList& list, double CladeInfo::*figure);

// The places 0, 1, ... of the list's records.
std::vector<uint32_t> listPlaces(const CladeInfoList& list);
// The places stably sorted by the figure of their record, as sortCladeInfo orders the
// records: sorting the places instead of the records, again and again, and moving the
// records once.
std::vector<uint32_t> sortedPlaces(const CladeInfoList& list, const std::vector<uint32_t>& places,
                                   double CladeInfo::*figure);
// Moves the records into the order of places, a permutation of listPlaces(list).
void moveToOrder(CladeInfoList& list, const std::vector<uint32_t>& places);
// Empties the list. Its records' splits lie all over the heap: each is fetched a few
// records ahead of its freeing.
void clearCladeInfo(CladeInfoList& list);

}  // namespace qesta
