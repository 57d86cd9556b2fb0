#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include "append_format.hpp"
#include "qesta.hpp"

namespace qesta {

namespace {

using Id = CCDMap::Id;

// The distinct topologies of a sample in key order, each as the ascending
// key-order ranks of its conditional clades, with its number of trees.
class SortedTopologies {
public:
    struct Entry {
        const uint32_t* first;
        const uint32_t* last;
        unsigned count;
    };

    // The topologies of one subset.
    SortedTopologies(const TopologyCounts& topologies, const std::vector<uint32_t>& rank_of) {
        std::vector<size_t> begin;
        for (const auto& [key, count] : topologies) {
            begin.push_back(_ranks.size());
            for (Id id : key)
                _ranks.push_back(rank_of[id]);
            std::sort(_ranks.begin() + static_cast<std::ptrdiff_t>(begin.back()), _ranks.end());
        }
        begin.push_back(_ranks.size());
        size_t t = 0;
        for (const auto& [key, count] : topologies) {
            _entries.push_back({_ranks.data() + begin[t], _ranks.data() + begin[t + 1], count});
            ++t;
        }
        sortEntries();
    }

    // The union of the topologies of all subsets, their counts added; refers to the subsets' ranks.
    explicit SortedTopologies(const std::vector<SortedTopologies>& subsets) {
        for (const SortedTopologies& subset : subsets)
            _entries.insert(_entries.end(), subset._entries.begin(), subset._entries.end());
        sortEntries();
        std::vector<Entry> merged;
        for (const Entry& e : _entries) {
            if (!merged.empty() && std::equal(e.first, e.last, merged.back().first, merged.back().last))
                merged.back().count += e.count;
            else
                merged.push_back(e);
        }
        _entries.swap(merged);
    }

    const std::vector<Entry>& entries() const { return _entries; }

private:
    void sortEntries() {
        std::sort(_entries.begin(), _entries.end(), [](const Entry& a, const Entry& b) {
            return std::lexicographical_compare(a.first, a.last, b.first, b.last);
        });
    }

    std::vector<uint32_t> _ranks;
    std::vector<Entry> _entries;
};

// ln(count of [X, Y, Z]) - ln(count of [X]) for the conditional clades of one
// sample (one subset's counts, or their sum over all subsets for the merged
// sample), computed once per key.
class LogConditionalProbabilities {
public:
    LogConditionalProbabilities(const CCDMap& ccdmap, std::optional<unsigned> subset, std::vector<double>& cache)
        : _ccdmap(ccdmap), _subset(subset), _cache(cache) {
        _cache.assign(ccdmap.size(), std::nan(""));
    }

    double operator()(Id ccd) {
        double& term = _cache[ccd];
        if (std::isnan(term))
            term = std::log(count(ccd)) - std::log(count(_ccdmap.cladeOf(ccd)));
        return term;
    }

private:
    double count(Id id) const {
        const double* counts = _ccdmap.counts(id);
        if (_subset)
            return counts[*_subset];
        double sum = 0.0;
        for (unsigned i = 0; i < _ccdmap.nsubsets(); ++i)
            sum += counts[i];
        return sum;
    }

    const CCDMap& _ccdmap;
    std::optional<unsigned> _subset;
    std::vector<double>& _cache;
};

void appendNumber(std::string& text, unsigned number) {
    char digits[12];
    char* p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number);
    text.append(p, digits + sizeof digits);
}

// Bare Newick text of a topology, as building a tree from its clades and
// writing it without lengths gives it: within a clade, leaves come first in
// ascending taxon order, then child clades in key order; the children of the
// root's child come in the reverse order.
class TopologyNewick {
public:
    TopologyNewick(const CCDMap& ccdmap, const std::vector<Id>& sorted, unsigned ntax, int outgroup)
        : _ccdmap(ccdmap),
          _sorted(sorted),
          _nwords(ccdmap.nwords()),
          _ntax(ntax),
          _outgroup(outgroup),
          _ccd_below(ccdmap.size(), kNoCcd) {}

    // Appends the text of the topology whose conditional clades have the given ranks, ascending.
    void write(const uint32_t* first, const uint32_t* last, std::string& text) {
        _ccds.clear();
        for (const uint32_t* r = first; r != last; ++r) {
            _ccds.push_back(_sorted[*r]);
            _ccd_below[_ccdmap.cladeOf(_ccds.back())] = _ccds.back();
        }
        writeTopology(text);
        for (Id ccd : _ccds)
            _ccd_below[_ccdmap.cladeOf(ccd)] = kNoCcd;
    }

private:
    struct Item {
        const uint64_t* clade;  // null: the character c
        char c;
    };

    static constexpr Id kNoCcd = UINT32_MAX;

    void writeTopology(std::string& text) {
        text += '(';
        if (_outgroup > 0) {
            appendNumber(text, static_cast<unsigned>(_outgroup));
            text += ',';
        }
        if (_ccds.empty()) {
            writeStar(text);
        } else {
            auto [a, b] = childOrder(_ccds.back());  // the root's child comes last
            _stack.assign({{a, 0}, {nullptr, ','}, {b, 0}});
            writeStack(text);
        }
        text += ')';
    }

    void writeStar(std::string& text) const {
        bool first = true;
        for (unsigned t = _ntax; t >= 1; --t) {
            if (static_cast<int>(t) == _outgroup)
                continue;
            if (!first)
                text += ',';
            appendNumber(text, t);
            first = false;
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
        std::array<unsigned, 3> taxa = lowestTaxa(clade);
        if (taxa[1] == 0) {
            appendNumber(text, taxa[0]);
        } else if (taxa[2] == 0) {
            text += '(';
            appendNumber(text, taxa[0]);
            text += ',';
            appendNumber(text, taxa[1]);
            text += ')';
        } else {
            auto [a, b] = childOrder(find(clade));
            _stack.insert(_stack.end(), {{nullptr, ')'}, {b, 0}, {nullptr, ','}, {a, 0}, {nullptr, '('}});
        }
    }

    // The numbers of the (up to) three lowest taxa of a clade, 0 for none.
    std::array<unsigned, 3> lowestTaxa(const uint64_t* clade) const {
        std::array<unsigned, 3> taxa{0, 0, 0};
        size_t found = 0;
        for (size_t w = 0; w < _nwords && found < 3; ++w)
            for (uint64_t bits = clade[w]; bits && found < 3; bits &= bits - 1)
                taxa[found++] = static_cast<unsigned>(w * 64 + __builtin_ctzll(bits) + 1);
        return taxa;
    }

    // Children of a conditional clade in the order they are written below the root's child.
    std::pair<const uint64_t*, const uint64_t*> childOrder(Id ccd) const {
        const uint64_t* y = _ccdmap.words(ccd, 1);
        const uint64_t* z = _ccdmap.words(ccd, 2);
        std::array<unsigned, 3> ty = lowestTaxa(y);
        std::array<unsigned, 3> tz = lowestTaxa(z);
        bool y_leaf = ty[1] == 0;
        bool z_leaf = tz[1] == 0;
        bool z_first = (y_leaf && z_leaf) ? tz[0] < ty[0] : (z_leaf && !y_leaf);
        return z_first ? std::make_pair(z, y) : std::make_pair(y, z);
    }

    // The topology's conditional clade whose parent is clade.
    Id find(const uint64_t* clade) const {
        std::optional<Id> id = _ccdmap.lookUp(clade, 1);
        assert(id && _ccd_below[*id] != kNoCcd);
        return _ccd_below[*id];
    }

    const CCDMap& _ccdmap;
    const std::vector<Id>& _sorted;
    size_t _nwords;
    unsigned _ntax;
    int _outgroup;
    std::vector<Id> _ccds;       // the topology's conditional clades, in key order
    std::vector<Id> _ccd_below;  // clade id -> the topology's conditional clade of that parent
    std::vector<Item> _stack;
};

// Minus the sum of p ln p over the topology frequencies of the sample.
double naiveEntropy(const SortedTopologies& topologies) {
    unsigned total = 0;
    for (const auto& e : topologies.entries())
        total += e.count;
    double entropy = 0.0;
    for (const auto& e : topologies.entries()) {
        double k = e.count;
        entropy -= (k / total) * (std::log(k) - std::log(static_cast<double>(total)));
    }
    return entropy;
}

void appendListingHeader(std::string& details) {
    details += "Key to columns:\n";
    details += "  tree      = (arbitrary) index of a specific tree topology\n";
    details += "  count     = number of trees sampled corresponding to topology\n";
    details += "  log(prob) = log of the probability of topology computed using conditional clade distribution\n";
    details += "  newick    = Newick-formatted tree description of topology\n\n";
    appendFormat(details, "%20s %12s %12s  %s\n", "tree", "count", "log(prob)", "newick");
}

// Log probabilities of the topologies under the sample's conditional clade
// distribution, listed with their Newick texts when newick is given; returns
// the coverage, the summed probability.
double topologyPass(const std::vector<Id>& sorted, const SortedTopologies& topologies,
                    LogConditionalProbabilities log_prob, TopologyNewick* newick, std::string& details) {
    std::vector<double> log_probs;
    log_probs.reserve(topologies.entries().size());
    double shift = 0.0;
    size_t index = 1;
    for (const auto& e : topologies.entries()) {
        double lp = 0.0;
        for (const uint32_t* r = e.first; r != e.last; ++r)
            lp += log_prob(sorted[*r]);
        log_probs.push_back(lp);
        if (newick) {
            appendFormat(details, "%20zu %12u %12.5f  ", index, e.count, lp);
            newick->write(e.first, e.last, details);
            details += '\n';
        }
        ++index;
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
    std::vector<double> cache;

    std::vector<SortedTopologies> subsets;
    subsets.reserve(n);  // the merged sample points into their ranks
    for (unsigned i = 0; i < n; ++i) {
        subsets.emplace_back(_topologies[i], rank_of);
        const SortedTopologies& topologies = subsets.back();
        const size_t u = topologies.entries().size();
        if (listing) {
            appendFormat(details, "\nTree topology posterior probabilities for tree file %u\n", i + 1);
            appendFormat(details, "Distinct tree topologies from file %s:\n\n", info._tree_file_names[i].c_str());
            appendListingHeader(details);
        }
        double coverage =
            topologyPass(sorted, topologies, LogConditionalProbabilities(ccdmap, i, cache), listing, details);
        if (listing)
            appendFormat(details, "\nFrom tree file %s: unique = %zu  naive entropy = %.5f coverage = %.5f\n",
                         info._tree_file_names[i].c_str(), u, naiveEntropy(topologies), coverage);
        info._unique[i] = static_cast<double>(u);
        info._coverage[i] = coverage;
    }

    SortedTopologies merged(subsets);
    const size_t u = merged.entries().size();
    if (listing) {
        details += "\nTree topology posterior probabilities for the merged tree file\n";
        details += "Distinct tree topologies in merged tree sample\n\n";
        appendListingHeader(details);
    }
    double coverage =
        topologyPass(sorted, merged, LogConditionalProbabilities(ccdmap, std::nullopt, cache), listing, details);
    if (listing)
        appendFormat(details, "\nFrom merged: unique = %zu  naive entropy = %.5f coverage = %.5f\n", u,
                     naiveEntropy(merged), coverage);
    info._unique[n] = static_cast<double>(u);
    info._coverage[n] = coverage;
}

}  // namespace qesta
