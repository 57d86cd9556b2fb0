#include "summary/ccd_terms.hpp"

#include <cassert>
#include <cmath>

namespace qesta {

namespace {

using Id = CCDMap::Id;

constexpr Id kNoClade = UINT32_MAX;

}  // namespace

TopologyClades::TopologyClades(const CCDMap& ccdmap) : rank_of(ccdmap.size(), kNoRank) {
    for (Id id : ccdmap.sortedIds()) {
        if (ccdmap.nsplits(id) == 3 && holdsThreeTaxa(ccdmap.words(id), ccdmap.nwords())) {
            if (ids.empty() || ccdmap.cladeOf(id) != ccdmap.cladeOf(ids.back()))
                ++nclades;
            rank_of[id] = static_cast<uint32_t>(ids.size());
            ids.push_back(id);
            clade_number.push_back(nclades - 1);
        }
    }
}

bool TopologyClades::holdsThreeTaxa(const uint64_t* clade, size_t nwords) {
    int taxa = 0;
    for (size_t w = 0; w < nwords && taxa < 3; ++w)
        taxa += __builtin_popcountll(clade[w]);
    return taxa >= 3;
}

LogConditionalProbabilities::LogConditionalProbabilities(const CCDMap& ccdmap, const TopologyClades& clades)
    : _ccdmap(ccdmap),
      _by_subset(ccdmap.nsubsets()),
      _terms(clades.ids.size()),
      _merged(clades.ids.size()) {
    Id clade = kNoClade;
    std::vector<std::pair<unsigned, double>> clade_counts;
    double clade_total = 0.0;
    for (uint32_t rank = 0; rank < clades.ids.size(); ++rank) {
        const Id ccd = clades.ids[rank];
        if (ccdmap.cladeOf(ccd) != clade) {  // a clade's conditional clades have ranks in a row
            clade = ccdmap.cladeOf(ccd);
            clade_total = countsOf(clade, clade_counts);
        }
        auto of_clade = clade_counts.begin();
        double total = 0.0;
        ccdmap.forEachCount(ccd, [&](unsigned subset, uint32_t count) {
            while (of_clade != clade_counts.end() && of_clade->first < subset)
                ++of_clade;
            assert(of_clade != clade_counts.end() && of_clade->first == subset);  // a clade is in its subsets
            _by_subset[subset].push_back({rank, std::log(double(count)) - std::log(of_clade->second)});
            total += count;
        });
        _merged[rank] = std::log(total) - std::log(clade_total);
    }
}

const std::vector<double>& LogConditionalProbabilities::ofSubset(unsigned subset) {
    for (const auto& [rank, term] : _by_subset[subset])
        _terms[rank] = term;
    return _terms;
}

// The key's counts, subsets ascending; returns their sum.
double LogConditionalProbabilities::countsOf(Id id, std::vector<std::pair<unsigned, double>>& counts) const {
    counts.clear();
    double total = 0.0;
    _ccdmap.forEachCount(id, [&](unsigned subset, uint32_t count) {
        counts.emplace_back(subset, count);
        total += count;
    });
    return total;
}

double topologyLogProbability(const std::vector<uint32_t>& ranks, const std::vector<double>& terms) {
    double lp = 0.0;
    for (uint32_t r : ranks)
        lp += terms[r];
    return lp;
}

}  // namespace qesta
