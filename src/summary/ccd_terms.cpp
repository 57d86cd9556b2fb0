#include "summary/ccd_terms.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "util/parallel.hpp"

namespace qesta {

namespace {

using Id = CCDMap::Id;

constexpr Id kNoClade = UINT32_MAX;
constexpr size_t kBlock = 16384;     // keys or ranks a block
constexpr size_t kCladesAhead = 16;  // keys ahead in the key order whose words are fetched

// ln of a count: most counts are small, and their logarithms are looked up.
double lnCount(double count) {
    constexpr size_t kTabled = 4096;
    static const std::vector<double> table = [] {
        std::vector<double> ln(kTabled);
        for (size_t k = 1; k < kTabled; ++k)
            ln[k] = std::log(double(k));
        return ln;
    }();
    return count < kTabled ? table[static_cast<size_t>(count)] : std::log(count);
}

}  // namespace

// The blocks of the key order are looked through side by side, then numbered side by
// side from where the blocks before them end.
TopologyClades::TopologyClades(const CCDMap& ccdmap, unsigned threads) : rank_of(ccdmap.size(), kNoRank) {
    const std::vector<Id>& sorted = ccdmap.sortedIds();
    struct Block {
        std::vector<Id> ids;     // its topology clades
        std::vector<Id> clades;  // theirs
        uint32_t runs = 0;       // runs of them with one clade
        uint32_t rank = 0;       // of its first
        uint32_t number = 0;     // of its first's clade
    };
    std::vector<Block> blocks((sorted.size() + kBlock - 1) / kBlock);
    parallelFor(blocks.size(), threads, [&](size_t b, unsigned) {
        Block& block = blocks[b];
        const size_t first = b * kBlock;
        const size_t end = std::min(sorted.size(), (b + 1) * kBlock);
        // The clade of the keys at hand: the last clade key, which comes before its
        // conditional clades; asked of the map only when that key is in a block before.
        Id clade = ccdmap.nsplits(sorted[first]) == 3 ? ccdmap.cladeOf(sorted[first]) : kNoClade;
        bool three = clade != kNoClade && holdsThreeTaxa(ccdmap.words(clade), ccdmap.nwords());
        for (size_t k = first; k < end; ++k) {
            if (k + kCladesAhead < end && ccdmap.nsplits(sorted[k + kCladesAhead]) == 1)
                ccdmap.prefetchWords(sorted[k + kCladesAhead]);  // the only words read here
            const Id id = sorted[k];
            if (ccdmap.nsplits(id) != 3) {
                clade = id;
                three = holdsThreeTaxa(ccdmap.words(clade), ccdmap.nwords());
                continue;
            }
            assert(ccdmap.cladeOf(id) == clade);
            if (three) {
                if (block.clades.empty() || clade != block.clades.back())
                    ++block.runs;
                block.ids.push_back(id);
                block.clades.push_back(clade);
            }
        }
    });
    uint32_t nranks = 0;
    Id clade = kNoClade;  // of the last topology clade so far
    for (Block& block : blocks) {
        block.rank = nranks;
        if (block.ids.empty())
            continue;
        const bool goes_on = block.clades.front() == clade;  // the clade of the block before
        block.number = goes_on ? nclades - 1 : nclades;
        nclades += block.runs - (goes_on ? 1 : 0);
        clade = block.clades.back();
        nranks += static_cast<uint32_t>(block.ids.size());
    }
    ids.resize(nranks);
    clade_number.resize(nranks);
    parallelFor(blocks.size(), threads, [&](size_t b, unsigned) {
        const Block& block = blocks[b];
        uint32_t number = block.number;
        for (size_t i = 0; i < block.ids.size(); ++i) {
            const Id id = block.ids[i];
            if (i > 0 && block.clades[i] != block.clades[i - 1])
                ++number;
            const uint32_t rank = block.rank + static_cast<uint32_t>(i);
            rank_of[id] = rank;
            ids[rank] = id;
            clade_number[rank] = number;
        }
    });
}

bool TopologyClades::holdsThreeTaxa(const uint64_t* clade, size_t nwords) {
    int taxa = 0;
    for (size_t w = 0; w < nwords && taxa < 3; ++w)
        taxa += __builtin_popcountll(clade[w]);
    return taxa >= 3;
}

LogConditionalProbabilities::LogConditionalProbabilities(const CCDMap& ccdmap, const TopologyClades& clades,
                                                         unsigned threads)
    : _ccdmap(ccdmap),
      _merged(clades.ids.size()) {
    // Blocks of about kBlock ranks and counts: a rank's work grows with the subsets that hold it.
    const std::vector<size_t> bounds = partBounds(
        clades.ids.size(), kBlock, [&](size_t r) { return 1 + ccdmap.subsetsOf(clades.ids[r]); },
        [](size_t) { return true; });
    std::vector<std::vector<size_t>> at = placeTerms(clades, bounds, threads);
    std::vector<CladeCounts> clade_counts(std::min<size_t>(std::max(threads, 1u), at.size()));  // a worker's
    parallelFor(at.size(), threads, [&](size_t b, unsigned worker) {
        CladeCounts& counts = clade_counts[worker];
        counts.resize(ccdmap.nsubsets(), {kNoClade, 0.0});
        findTerms(clades, static_cast<uint32_t>(bounds[b]), static_cast<uint32_t>(bounds[b + 1]), counts, at[b]);
    });
}

void LogConditionalProbabilities::findTerms(const TopologyClades& clades, uint32_t begin, uint32_t end,
                                            CladeCounts& clade_counts, std::vector<size_t>& at) {
    Id clade = kNoClade;
    uint32_t number = TopologyClades::kNoRank;  // of the clade
    double clade_total = 0.0;
    for (uint32_t rank = begin; rank < end; ++rank) {
        const Id ccd = clades.ids[rank];
        if (clades.clade_number[rank] != number) {  // a clade's conditional clades have ranks in a row
            number = clades.clade_number[rank];
            clade = _ccdmap.cladeOf(ccd);
            clade_total = lnCountsOf(clade, clade_counts);
        }
        double total = 0.0;
        _ccdmap.forEachCount(ccd, [&](unsigned subset, uint32_t count) {
            const auto& [of, ln_clade_count] = clade_counts[subset];
            assert(of == clade);  // a clade is in its subsets
            _by_subset[at[subset]++] = {rank, lnCount(count) - ln_clade_count};
            total += count;
        });
        _merged[rank] = lnCount(total) - lnCount(clade_total);
    }
}

// Each subset's terms in rank order: the blocks' in order, each block's in rank order.
// The blocks' terms are counted by subset side by side, and their places cleared first
// in runs side by side: each page is then taken by one thread, not fought over by the
// threads of the blocks, which write all over.
std::vector<std::vector<size_t>> LogConditionalProbabilities::placeTerms(const TopologyClades& clades,
                                                                         const std::vector<size_t>& bounds,
                                                                         unsigned threads) {
    const size_t nsubsets = _ccdmap.nsubsets();
    std::vector<std::vector<size_t>> at(bounds.size() - 1, std::vector<size_t>(nsubsets, 0));  // by block, subset
    parallelFor(at.size(), threads, [&](size_t b, unsigned) {
        for (size_t rank = bounds[b]; rank < bounds[b + 1]; ++rank)
            _ccdmap.forEachCount(clades.ids[rank], [&](unsigned subset, uint32_t) { ++at[b][subset]; });
    });
    _subset_begin.assign(nsubsets + 1, 0);
    size_t sum = 0;
    for (size_t s = 0; s < nsubsets; ++s) {
        _subset_begin[s] = sum;
        for (std::vector<size_t>& block : at)
            sum += std::exchange(block[s], sum);
    }
    _subset_begin[nsubsets] = sum;
    _by_subset.reset(new Term[sum]);
    parallelForEach(sum, kBlock, threads, [&](size_t i) { _by_subset[i] = Term{0, 0.0}; });
    return at;
}

void LogConditionalProbabilities::setTerms(unsigned subset, std::vector<double>& terms) const {
    assert(terms.size() == _merged.size());
    for (const Term& t : termsOf(subset))
        terms[t.rank] = t.value;
}

// The logarithms of the clade's counts into its subsets' entries; returns the counts' sum.
double LogConditionalProbabilities::lnCountsOf(Id clade, CladeCounts& counts) const {
    double total = 0.0;
    _ccdmap.forEachCount(clade, [&](unsigned subset, uint32_t count) {
        counts[subset] = {clade, lnCount(count)};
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
