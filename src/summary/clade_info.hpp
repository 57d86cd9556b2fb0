#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tree/split.hpp"
#include "util/default_init.hpp"

namespace qesta {

// A clade of the pooled sample with its figures. Its split is a view: of a SplitBlock
// for the walk's clades.
struct CladeInfo {
    SplitView split;
    double ipct;  // merged information, in percent of the prior entropy
    double d;     // dissonance
    double w;     // merged posterior probability
};
using CladeInfoList = std::vector<CladeInfo>;

// Splits of ntax taxa, one after another in a block of words that stays where it is:
// their views stay valid while the block lives, and when it is moved.
class SplitBlock {
public:
    SplitBlock() = default;
    SplitBlock(size_t nsplits, unsigned ntax) : _ntax(ntax), _nwords(splitWords(ntax)), _words(nsplits * _nwords) {}
    SplitBlock(SplitBlock&&) = default;  // not copied: the views would still be of this one
    SplitBlock& operator=(SplitBlock&&) = default;

    size_t size() const { return _nwords ? _words.size() / _nwords : 0; }
    SplitView operator[](size_t i) const { return {&_words[i * _nwords], _ntax}; }
    // The words of split i, to be written.
    uint64_t* words(size_t i) { return &_words[i * _nwords]; }

private:
    unsigned _ntax = 0;
    unsigned _nwords = 0;
    std::vector<uint64_t, DefaultInit<uint64_t>> _words;  // first written by the walk
};

// The walk's clades: their records, in any order, and the block that their splits view,
// in the walk's order.
struct Clades {
    SplitBlock splits;
    CladeInfoList list;
};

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

}  // namespace qesta
