#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include <boost/format.hpp>

#include "qesta.hpp"

namespace qesta {

namespace {

using Id = CCDMap::Id;

unsigned countBits(const uint64_t* words, size_t nwords) {
    unsigned n = 0;
    for (size_t i = 0; i < nwords; ++i)
        n += static_cast<unsigned>(__builtin_popcountll(words[i]));
    return n;
}

// The distinct topologies of one sample in key order, each as the ascending
// key-order ranks of its conditional clades, with its number of trees.
class SortedTopologies {
public:
    SortedTopologies(const TopologyCounts& topologies, const std::vector<uint32_t>& rank_of) {
        std::vector<uint32_t> ranks;
        std::vector<size_t> begin;
        std::vector<unsigned> counts;
        for (const auto& [key, count] : topologies) {
            begin.push_back(ranks.size());
            for (Id id : key)
                ranks.push_back(rank_of[id]);
            std::sort(ranks.begin() + static_cast<std::ptrdiff_t>(begin.back()), ranks.end());
            counts.push_back(count);
        }
        begin.push_back(ranks.size());
        std::vector<size_t> order(counts.size());
        for (size_t t = 0; t < order.size(); ++t)
            order[t] = t;
        const uint32_t* r = ranks.data();
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return std::lexicographical_compare(r + begin[a], r + begin[a + 1], r + begin[b], r + begin[b + 1]);
        });
        _begin.push_back(0);
        for (size_t t : order) {
            _ranks.insert(_ranks.end(), r + begin[t], r + begin[t + 1]);
            _begin.push_back(_ranks.size());
            _counts.push_back(counts[t]);
        }
    }

    size_t size() const { return _counts.size(); }
    unsigned count(size_t t) const { return _counts[t]; }
    const uint32_t* begin(size_t t) const { return _ranks.data() + _begin[t]; }
    const uint32_t* end(size_t t) const { return _ranks.data() + _begin[t + 1]; }

private:
    std::vector<uint32_t> _ranks;
    std::vector<size_t> _begin;
    std::vector<unsigned> _counts;
};

// Tree counts of one sample: one subset's, or the sum over all subsets (merged).
class SampleCounts {
public:
    SampleCounts(const CCDMap& ccdmap, std::optional<unsigned> subset) : _ccdmap(ccdmap), _subset(subset) {}

    double operator()(Id id) const {
        const double* counts = _ccdmap.counts(id);
        if (_subset)
            return counts[*_subset];
        double sum = 0.0;
        for (unsigned i = 0; i < _ccdmap.nsubsets(); ++i)
            sum += counts[i];
        return sum;
    }

private:
    const CCDMap& _ccdmap;
    std::optional<unsigned> _subset;
};

// Bare Newick text of a topology, as building a tree from its clades and
// writing it without lengths gives it: within a clade, leaves come first in
// ascending taxon order, then child clades in key order; the children of the
// root's child come in the reverse order.
class TopologyNewick {
public:
    TopologyNewick(const CCDMap& ccdmap, const std::vector<Id>& sorted, unsigned ntax, int outgroup)
        : _ccdmap(ccdmap), _sorted(sorted), _nwords(ccdmap.nwords()), _ntax(ntax), _outgroup(outgroup) {}

    // ranks: the topology's conditional clades, ascending in key order.
    std::string write(const uint32_t* first, const uint32_t* last) {
        _first = first;
        _last = last;
        std::string text = "(";
        if (_outgroup > 0)
            text += std::to_string(_outgroup) + ",";
        if (first == last) {
            writeStar(text);
        } else {
            Id root = _sorted[*(last - 1)];
            auto [a, b] = childOrder(root);
            _stack.assign({{a, 0}, {nullptr, ','}, {b, 0}});
            writeStack(text);
        }
        return text + ")";
    }

private:
    struct Item {
        const uint64_t* clade;  // null: the character c
        char c;
    };

    void writeStar(std::string& text) const {
        const char* sep = "";
        for (unsigned t = _ntax; t >= 1; --t) {
            if (static_cast<int>(t) == _outgroup)
                continue;
            text += sep + std::to_string(t);
            sep = ",";
        }
    }

    void writeStack(std::string& text) {
        while (!_stack.empty()) {
            Item item = _stack.back();
            _stack.pop_back();
            if (!item.clade)
                text += item.c;
            else
                writeClade(item.clade, text);
        }
    }

    void writeClade(const uint64_t* clade, std::string& text) {
        unsigned nbits = countBits(clade, _nwords);
        if (nbits == 1) {
            text += std::to_string(taxonNumbers(clade)[0]);
        } else if (nbits == 2) {
            auto taxa = taxonNumbers(clade);
            text += "(" + std::to_string(taxa[0]) + "," + std::to_string(taxa[1]) + ")";
        } else {
            auto [a, b] = childOrder(find(clade));
            _stack.insert(_stack.end(), {{nullptr, ')'}, {b, 0}, {nullptr, ','}, {a, 0}, {nullptr, '('}});
        }
    }

    // The two lowest taxon numbers of a clade.
    std::array<unsigned, 2> taxonNumbers(const uint64_t* clade) const {
        std::array<unsigned, 2> taxa{0, 0};
        size_t found = 0;
        for (size_t w = 0; w < _nwords && found < 2; ++w)
            for (uint64_t bits = clade[w]; bits && found < 2; bits &= bits - 1)
                taxa[found++] = static_cast<unsigned>(w * 64 + __builtin_ctzll(bits) + 1);
        return taxa;
    }

    // Children of a conditional clade in the order they are written below the root's child.
    std::pair<const uint64_t*, const uint64_t*> childOrder(Id ccd) const {
        const uint64_t* y = _ccdmap.words(ccd, 1);
        const uint64_t* z = _ccdmap.words(ccd, 2);
        unsigned ny = countBits(y, _nwords);
        unsigned nz = countBits(z, _nwords);
        bool z_first = (ny == 1 && nz == 1) ? taxonNumbers(z)[0] < taxonNumbers(y)[0] : (nz == 1 && ny > 1);
        return z_first ? std::make_pair(z, y) : std::make_pair(y, z);
    }

    // The topology's conditional clade whose parent is clade.
    Id find(const uint64_t* clade) const {
        auto less = [this](const uint64_t* a, const uint64_t* b) {
            return std::lexicographical_compare(a, a + _nwords, b, b + _nwords);
        };
        const uint32_t* it = std::lower_bound(
            _first, _last, clade, [&](uint32_t rank, const uint64_t* c) { return less(_ccdmap.words(_sorted[rank]), c); });
        assert(it != _last && std::equal(clade, clade + _nwords, _ccdmap.words(_sorted[*it])));
        return _sorted[*it];
    }

    const CCDMap& _ccdmap;
    const std::vector<Id>& _sorted;
    size_t _nwords;
    unsigned _ntax;
    int _outgroup;
    const uint32_t* _first = nullptr;
    const uint32_t* _last = nullptr;
    std::vector<Item> _stack;
};

// Minus the sum of p ln p over the topology frequencies given by counts.
double naiveEntropy(const SortedTopologies& topologies) {
    unsigned total = 0;
    for (size_t t = 0; t < topologies.size(); ++t)
        total += topologies.count(t);
    double entropy = 0.0;
    for (size_t t = 0; t < topologies.size(); ++t) {
        double k = topologies.count(t);
        entropy -= (k / total) * (std::log(k) - std::log(static_cast<double>(total)));
    }
    return entropy;
}

TopologyCounts mergeTopologyCounts(const std::vector<TopologyCounts>& all_counts) {
    TopologyCounts merged;
    for (const TopologyCounts& counts : all_counts)
        for (const auto& [key, k] : counts)
            merged[key] += k;
    return merged;
}

void appendListingHeader(std::string& details) {
    details += "Key to columns:\n";
    details += "  tree      = (arbitrary) index of a specific tree topology\n";
    details += "  count     = number of trees sampled corresponding to topology\n";
    details += "  log(prob) = log of the probability of topology computed using conditional clade distribution\n";
    details += "  newick    = Newick-formatted tree description of topology\n\n";
    details += str(boost::format("%20s %12s %12s  %s\n") % "tree" % "count" % "log(prob)" % "newick");
}

// Log probabilities of the topologies under the sample's conditional clade
// distribution, listed with their Newick texts when newick is given; returns
// the coverage, the summed probability.
double topologyPass(const CCDMap& ccdmap, const std::vector<Id>& sorted, const SortedTopologies& topologies,
                    const SampleCounts& counts, TopologyNewick* newick, std::string& details) {
    std::vector<double> log_probs;
    log_probs.reserve(topologies.size());
    double shift = 0.0;
    for (size_t t = 0; t < topologies.size(); ++t) {
        double lp = 0.0;
        for (const uint32_t* r = topologies.begin(t); r != topologies.end(t); ++r) {
            Id ccd = sorted[*r];
            lp += std::log(counts(ccd)) - std::log(counts(ccdmap.cladeOf(ccd)));
        }
        log_probs.push_back(lp);
        if (newick)
            details += str(boost::format("%20d %12d %12.5f  %s\n") % (t + 1) % topologies.count(t) % lp %
                           newick->write(topologies.begin(t), topologies.end(t)));
        shift = std::max(shift, lp);
    }
    if (log_probs.empty())
        return 0.0;
    double sum = 0.0;
    for (double lp : log_probs)
        sum += std::exp(lp - shift);
    double coverage = std::exp(std::log(sum) + shift);
    if (coverage - 1.0 > 1e-8)
        std::cerr << "*** this can't be right! exp_log_coverage = " << coverage << "\n";
    return coverage;
}

std::vector<uint32_t> keyRanks(const std::vector<Id>& sorted) {
    std::vector<uint32_t> rank_of(sorted.size());
    for (uint32_t r = 0; r < sorted.size(); ++r)
        rank_of[sorted[r]] = r;
    return rank_of;
}

}  // namespace

void Qesta::computeTopologyProbabilities(QestaData& info, const CCDMap& ccdmap, std::string& details) {
    const unsigned n = info._nsubsets;
    assert(_topologies.size() == n);
    const std::vector<Id>& sorted = ccdmap.sortedIds();
    const std::vector<uint32_t> rank_of = keyRanks(sorted);
    std::optional<TopologyNewick> newick;
    if (info._save_details)
        newick.emplace(ccdmap, sorted, static_cast<unsigned>(_taxon_number_map.size()), info._outgroup);
    TopologyNewick* listing = newick ? &*newick : nullptr;

    for (unsigned i = 0; i < n; ++i) {
        SortedTopologies topologies(_topologies[i], rank_of);
        if (listing) {
            details += str(boost::format("\nTree topology posterior probabilities for tree file %d\n") % (i + 1));
            details += str(boost::format("Distinct tree topologies from file %s:\n\n") % info._tree_file_names[i]);
            appendListingHeader(details);
        }
        double coverage = topologyPass(ccdmap, sorted, topologies, SampleCounts(ccdmap, i), listing, details);
        if (listing)
            details += str(boost::format("\nFrom tree file %s: unique = %d  naive entropy = %.5f coverage = %.5f\n") %
                           info._tree_file_names[i] % topologies.size() % naiveEntropy(topologies) % coverage);
        info._unique[i] = static_cast<double>(topologies.size());
        info._coverage[i] = coverage;
    }

    SortedTopologies merged(mergeTopologyCounts(_topologies), rank_of);
    if (listing) {
        details += "\nTree topology posterior probabilities for the merged tree file\n";
        details += "Distinct tree topologies in merged tree sample\n\n";
        appendListingHeader(details);
    }
    double coverage = topologyPass(ccdmap, sorted, merged, SampleCounts(ccdmap, std::nullopt), listing, details);
    if (listing)
        details += str(boost::format("\nFrom merged: unique = %d  naive entropy = %.5f coverage = %.5f\n") %
                       merged.size() % naiveEntropy(merged) % coverage);
    info._unique[n] = static_cast<double>(merged.size());
    info._coverage[n] = coverage;
}

}  // namespace qesta
