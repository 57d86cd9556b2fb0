#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "count/ccdmap.hpp"

namespace qesta {

// The conditional clades that topologies are made of (those whose clade holds
// three or more taxa), numbered in key order: topologies compare as the
// ascending sequences of these ranks compare, and small ranks code short.
// A clade's conditional clades have ranks in a row, after those of every clade
// inside it; the root's child's come last.
struct TopologyClades {
    static constexpr uint32_t kNoRank = UINT32_MAX;

    // Found on up to threads threads.
    explicit TopologyClades(const CCDMap& ccdmap, unsigned threads = 1);

    static bool holdsThreeTaxa(const uint64_t* clade, size_t nwords);

    std::vector<CCDMap::Id> ids;         // rank -> id
    std::vector<uint32_t> rank_of;       // id -> rank, kNoRank for the other keys
    std::vector<uint32_t> clade_number;  // rank -> its clade's number, the clades numbered in key order
    uint32_t nclades = 0;
};

// ln(count of [X, Y, Z]) - ln(count of [X]) of the topology clades, by rank: in
// each subset for the ranks that it holds, and in the merged sample, whose counts
// are those of all subsets added up. Found in blocks of ranks on several threads.
class LogConditionalProbabilities {
public:
    struct Term {
        uint32_t rank;
        double value;
    };
    // A subset's terms, one after another.
    struct Terms {
        const Term* first;
        const Term* last;
        const Term* begin() const { return first; }
        const Term* end() const { return last; }
        size_t size() const { return static_cast<size_t>(last - first); }
    };

    LogConditionalProbabilities(const CCDMap& ccdmap, const TopologyClades& clades, unsigned threads = 1);

    // The terms of one subset, by rank: set for the ranks that it holds.
    const std::vector<double>& ofSubset(unsigned subset) {
        _terms.resize(_merged.size());  // made at the first call
        setTerms(subset, _terms);
        return _terms;
    }
    // The same into terms (one a rank).
    void setTerms(unsigned subset, std::vector<double>& terms) const;
    // The ranks that one subset holds, ascending, with their terms.
    Terms termsOf(unsigned subset) const {
        return {_by_subset.get() + _subset_begin[subset], _by_subset.get() + _subset_begin[subset + 1]};
    }
    const std::vector<double>& merged() const { return _merged; }

private:
    // A clade's ln count in each subset that holds it, by subset: (clade, ln count),
    // the entries of other subsets left as they were.
    using CladeCounts = std::vector<std::pair<CCDMap::Id, double>>;
    double lnCountsOf(CCDMap::Id id, CladeCounts& counts) const;
    // The terms of ranks [begin, end): the merged ones set, the subsets' put in their
    // places, at[subset] the place of the subset's next.
    void findTerms(const TopologyClades& clades, uint32_t begin, uint32_t end, CladeCounts& clade_counts,
                   std::vector<size_t>& at);
    // Room for the subsets' terms of the blocks of ranks between bounds; returns, by block
    // and subset, the place of the block's first term of the subset.
    std::vector<std::vector<size_t>> placeTerms(const TopologyClades& clades, const std::vector<size_t>& bounds,
                                                unsigned threads);

    const CCDMap& _ccdmap;
    std::unique_ptr<Term[]> _by_subset;  // the subsets' terms, subset after subset
    std::vector<size_t> _subset_begin;   // by subset, where its terms begin; then their end
    std::vector<double> _terms;          // ofSubset's
    std::vector<double> _merged;
};

// A run's conditional clade distributions, as topologies are scored under them.
struct CcdTerms {
    explicit CcdTerms(const CCDMap& map, unsigned threads = 1)
        : ccdmap(map),
          clades(map, threads),
          log_probabilities(map, clades, threads) {}

    const CCDMap& ccdmap;
    TopologyClades clades;
    LogConditionalProbabilities log_probabilities;
};

// ln P of a topology (its ranks, ascending) from the terms of one sample, added in rank order.
double topologyLogProbability(const std::vector<uint32_t>& ranks, const std::vector<double>& terms);

}  // namespace qesta
