#include "summary/ccd_tree.hpp"

#include <algorithm>
#include <cassert>
#include <optional>

#include "newick/newick_writer.hpp"
#include "summary/clade_record.hpp"
#include "summary/mapping.hpp"
#include "tree/tree_manip.hpp"

namespace qesta {

namespace {

using Id = CCDMap::Id;

constexpr Id kNoClade = UINT32_MAX;

// Splits whose ln P differ by no more than this are tied: rounding, not a difference.
constexpr double kTie = 1e-9;

unsigned taxaIn(const uint64_t* words, unsigned nwords) { return SplitWords{words, nwords}.countOnBits(); }

Split splitOf(const uint64_t* words, unsigned nwords, unsigned ntax) {
    Split split;
    assignSplit(split, SplitWords{words, nwords}, ntax);
    return split;
}

}  // namespace

// The keys are visited in the order that they are stored, which reads their words in
// order: on a large map, several times faster than in key order.
CcdMaximiser::CcdMaximiser(CcdTerms& terms)
    : _terms(terms),
      _children(terms.clades.ids.size(), {kNoClade, kNoClade}),
      _best(terms.ccdmap.size(), Best{0.0, 0}) {
    const CCDMap& ccdmap = terms.ccdmap;
    std::vector<uint64_t> room(ccdmap.nwords());
    for (Id ccd = 0; ccd < ccdmap.size(); ++ccd) {
        const uint32_t rank = terms.clades.rank_of[ccd];
        if (rank == TopologyClades::kNoRank)
            continue;
        for (unsigned k = 0; k < 2; ++k) {
            const uint64_t* child = ccdmap.child(ccd, k, room.data());
            if (TopologyClades::holdsThreeTaxa(child, ccdmap.nwords())) {
                std::optional<Id> id = ccdmap.lookUp(child, 1);
                assert(id);  // a child clade is counted with its parent
                _children[rank][k] = *id;
            }
        }
    }
}

CcdMaximum CcdMaximiser::ofSubset(unsigned subset) {
    LogConditionalProbabilities& log_probabilities = _terms.log_probabilities;
    const std::vector<double>& terms = log_probabilities.ofSubset(subset);
    const auto& held = log_probabilities.termsOf(subset);
    return maximum(
        [&](auto visit) {
            for (const auto& term : held)
                visit(term.rank);
        },
        terms);
}

CcdMaximum CcdMaximiser::merged() {
    const auto n = static_cast<uint32_t>(_children.size());
    return maximum(
        [n](auto visit) {
            for (uint32_t rank = 0; rank < n; ++rank)
                visit(rank);
        },
        _terms.log_probabilities.merged());
}

// Ranks come in key order, so that a clade's children are settled before it; the
// last rank's clade is the root's child. Its ln P is found as topologies' are.
template <class ForEachRank>
CcdMaximum CcdMaximiser::maximum(ForEachRank for_each_rank, const std::vector<double>& terms) {
    const CCDMap& ccdmap = _terms.ccdmap;
    Id clade = kNoClade;
    for_each_rank([&](uint32_t rank) {
        const double lp = terms[rank] + bestBelow(_children[rank][0]) + bestBelow(_children[rank][1]);
        const Id of = ccdmap.cladeOf(_terms.clades.ids[rank]);
        if (of != clade) {
            clade = of;
            _best[clade] = {lp, rank};
        } else if (lp > _best[clade].log_probability + kTie) {
            _best[clade] = {lp, rank};
        }
    });
    CcdMaximum best;
    if (clade != kNoClade)
        best.ranks = bestRanks(clade);
    best.log_probability = topologyLogProbability(best.ranks, terms);
    return best;
}

double CcdMaximiser::bestBelow(Id clade) const { return clade == kNoClade ? 0.0 : _best[clade].log_probability; }

// The best splits from the top clade down, ascending.
std::vector<uint32_t> CcdMaximiser::bestRanks(Id top) const {
    std::vector<uint32_t> ranks;
    std::vector<Id> open{top};
    while (!open.empty()) {
        const uint32_t rank = _best[open.back()].rank;
        open.pop_back();
        ranks.push_back(rank);
        for (Id child : _children[rank])
            if (child != kNoClade)
                open.push_back(child);
    }
    std::sort(ranks.begin(), ranks.end());
    return ranks;
}

// The clades of the topology's conditional clades and their two-taxon children; with
// none (two taxa in the ingroup), the ingroup, which gives the only tree.
std::string CcdMaximiser::newick(const CcdMaximum& maximum, unsigned ntax, int root_at,
                                 const CladeIndex& clades) const {
    const CCDMap& ccdmap = _terms.ccdmap;
    const unsigned nwords = ccdmap.nwords();
    std::vector<Split> splits;
    std::vector<uint64_t> room(nwords);
    for (uint32_t rank : maximum.ranks) {
        const Id ccd = _terms.clades.ids[rank];
        splits.push_back(splitOf(ccdmap.words(ccd), nwords, ntax));
        for (unsigned k = 0; k < 2; ++k) {
            const uint64_t* child = ccdmap.child(ccd, k, room.data());
            if (taxaIn(child, nwords) == 2)
                splits.push_back(splitOf(child, nwords, ntax));
        }
    }
    if (splits.empty()) {
        Split ingroup;
        ingroup.resize(ntax);
        for (unsigned t = 0; t < ntax; ++t)
            if (static_cast<int>(t) + 1 != root_at)
                ingroup.setBit(t);
        splits.push_back(ingroup);
    }
    TreeManip<Node> tm;
    tm.buildFromSplitVector(splits, root_at);
    annotateTree(*tm._tree, clades);
    return makeNewick(*tm._tree, 5, true);
}

}  // namespace qesta
