#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "summary/ccd_terms.hpp"
#include "summary/consensus.hpp"

namespace qesta {

// A topology of highest probability under one sample's conditional clade distribution.
struct CcdMaximum {
    std::vector<uint32_t> ranks;  // its conditional clades (TopologyClades), ascending
    double log_probability = 0.0;
};

// Finds the maxima by a dynamic program over the clades in key order: each clade's
// best split is the one of highest ln P(split | clade) plus the best of its two
// children. Of tied splits the first in key order wins.
class CcdMaximiser {
public:
    explicit CcdMaximiser(CcdTerms& terms);

    // The maximum of a subset that holds trees.
    CcdMaximum ofSubset(unsigned subset);
    CcdMaximum merged();

    // The maximum as a tree over ntax taxa, rooted as root_at says, its internal nodes
    // annotated from clades (sorted by w), as Newick text.
    std::string newick(const CcdMaximum& maximum, unsigned ntax, int root_at, const CladeIndex& clades) const;

private:
    struct Best {
        double log_probability;
        uint32_t rank;
    };

    template <class ForEachRank>
    CcdMaximum maximum(ForEachRank for_each_rank, const std::vector<double>& terms);
    double bestBelow(CCDMap::Id clade) const;
    std::vector<uint32_t> bestRanks(CCDMap::Id top) const;

    CcdTerms& _terms;
    std::vector<std::array<CCDMap::Id, 2>> _children;  // rank -> its children's clade ids, kNoClade below three taxa
    std::vector<Best> _best;                           // clade id -> its best split in the sample last maximised
};

}  // namespace qesta
