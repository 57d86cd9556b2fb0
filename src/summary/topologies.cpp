#include "summary/topologies.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "count/delta_varint.hpp"
#include "count/distinct_sorter.hpp"
#include "util/append_format.hpp"

namespace qesta {

namespace {

using Id = CCDMap::Id;

// A distinct topology of a sample: the code of the ascending key-order ranks
// of its conditional clades (delta_varint.hpp), and its number of trees.
// Codes compare with memcmp as the rank sequences compare lexicographically.
struct SortedEntry {
    const uint8_t* code;
    uint32_t length;
    unsigned count;

    bool operator<(const SortedEntry& o) const { return compareCodes(code, length, o.code, o.length) < 0; }
    bool operator==(const SortedEntry& o) const { return compareCodes(code, length, o.code, o.length) == 0; }

    void ranks(std::vector<uint32_t>& out) const {
        out.clear();
        readDeltas(code, code + length, out);
    }
};

// The distinct topologies of one subset in key order.
class SortedTopologies {
public:
    SortedTopologies(const TopologyTable& table, const TopologyClades& clades) {
        // Rank codes take about as many bytes as id codes: no copies as they grow.
        _codes.reserve(table.bytes());
        _entries.reserve(table.size());
        DistinctSorter sorter;
        std::vector<uint32_t> ranks;
        table.forEach([&](const std::vector<Id>& ids, unsigned count) {
            ranks.clear();
            for (Id id : ids) {
                assert(clades.rank_of[id] != TopologyClades::kNoRank);
                ranks.push_back(clades.rank_of[id]);
            }
            sorter.sort(ranks);
            const size_t begin = _codes.size();
            appendDeltas(_codes, ranks.data(), ranks.data() + ranks.size());
            _entries.push_back({nullptr, static_cast<uint32_t>(_codes.size() - begin), count});
            _trees += count;
        });
        const uint8_t* code = _codes.data();
        for (SortedEntry& e : _entries) {
            e.code = code;
            code += e.length;
        }
        std::sort(_entries.begin(), _entries.end());
    }

    const std::vector<SortedEntry>& entries() const { return _entries; }
    unsigned trees() const { return _trees; }

    template <class Visit>
    void forEach(Visit visit) const {
        for (const SortedEntry& e : _entries)
            visit(e);
    }

private:
    std::vector<uint8_t> _codes;
    std::vector<SortedEntry> _entries;
    unsigned _trees = 0;
};

// The union of the topologies of all subsets in key order, their counts
// added: a merge of the subsets' orders, visited without being stored.
class MergedTopologies {
public:
    explicit MergedTopologies(const std::vector<SortedTopologies>& subsets) : _subsets(subsets) {}

    unsigned trees() const {
        unsigned total = 0;
        for (const SortedTopologies& subset : _subsets)
            total += subset.trees();
        return total;
    }

    // The subsets' next entries wait in a heap, the least on top.
    template <class Visit>
    void forEach(Visit visit) const {
        std::vector<size_t> next(_subsets.size(), 0);
        auto head = [&](size_t i) -> const SortedEntry& { return _subsets[i].entries()[next[i]]; };
        auto later = [&](size_t a, size_t b) { return head(b) < head(a); };
        std::vector<size_t> heap;
        for (size_t i = 0; i < _subsets.size(); ++i)
            if (!_subsets[i].entries().empty())
                heap.push_back(i);
        std::make_heap(heap.begin(), heap.end(), later);
        while (!heap.empty()) {
            const SortedEntry& least = head(heap.front());
            SortedEntry merged{least.code, least.length, 0};
            while (!heap.empty() && head(heap.front()) == merged) {
                std::pop_heap(heap.begin(), heap.end(), later);
                const size_t i = heap.back();
                merged.count += head(i).count;
                if (++next[i] < _subsets[i].entries().size())
                    std::push_heap(heap.begin(), heap.end(), later);
                else
                    heap.pop_back();
            }
            visit(static_cast<const SortedEntry&>(merged));
        }
    }

private:
    const std::vector<SortedTopologies>& _subsets;
};

// Bare Newick text of a topology, as building a tree from its clades and
// writing it without lengths gives it: within a clade, leaves come first in
// ascending taxon order, then child clades in key order; the children of the
// root's child come in the reverse order.
class TopologyNewick {
public:
    TopologyNewick(const CCDMap& ccdmap, const TopologyClades& clades, unsigned ntax, int outgroup)
        : _ccdmap(ccdmap),
          _clades(clades),
          _nwords(ccdmap.nwords()),
          _ntax(ntax),
          _outgroup(outgroup),
          _rank_below(ccdmap.size(), kNoRank),
          _buffer(bufferSize(ntax), '\0') {
        _children.reserve(clades.ids.size());
        for (Id ccd : clades.ids)
            _children.push_back(childOrder(ccd));
    }

    // Appends the text of the topology whose conditional clades have the given ranks, ascending.
    void write(const std::vector<uint32_t>& ranks, std::string& text) {
        for (uint32_t r : ranks)
            _rank_below[_ccdmap.cladeOf(_clades.ids[r])] = r;
        char* end = writeTopology(ranks, _buffer.data());
        text.append(_buffer.data(), end);
        for (uint32_t r : ranks)
            _rank_below[_ccdmap.cladeOf(_clades.ids[r])] = kNoRank;
    }

private:
    static constexpr uint32_t kNoRank = TopologyClades::kNoRank;
    static constexpr Id kNoClade = UINT32_MAX;

    // A child as it is written: one taxon (second 0), two taxa, or a clade of
    // three or more, written through the topology's conditional clade below it.
    struct Child {
        unsigned first;
        unsigned second;
        Id clade;  // kNoClade for fewer than three taxa
    };

    struct Item {
        Child child;
        char c;  // 0: the child, else this character
    };

    // Room for any topology: each taxon's number and the character after it, and a
    // pair of parentheses per node.
    static size_t bufferSize(unsigned ntax) { return size_t(ntax) * 14 + 16; }

    static char* putNumber(char* p, unsigned number) { return std::to_chars(p, p + 10, number).ptr; }

    // The text from p on; returns its end.
    char* writeTopology(const std::vector<uint32_t>& ranks, char* p) {
        *p++ = '(';
        if (_outgroup > 0) {
            p = putNumber(p, static_cast<unsigned>(_outgroup));
            *p++ = ',';
        }
        if (ranks.empty()) {
            p = writeStar(p);
        } else {
            const auto& [a, b] = _children[ranks.back()];  // the root's child comes last
            _stack.assign({{a, 0}, {{}, ','}, {b, 0}});
            p = writeStack(p);
        }
        *p++ = ')';
        return p;
    }

    char* writeStar(char* p) const {
        bool first = true;
        for (unsigned t = _ntax; t >= 1; --t) {
            if (static_cast<int>(t) == _outgroup)
                continue;
            if (!first)
                *p++ = ',';
            p = putNumber(p, t);
            first = false;
        }
        return p;
    }

    char* writeStack(char* p) {
        while (!_stack.empty()) {
            Item item = _stack.back();
            _stack.pop_back();
            if (item.c)
                *p++ = item.c;
            else
                p = writeChild(item.child, p);
        }
        return p;
    }

    char* writeChild(const Child& child, char* p) {
        if (child.second == 0)
            return putNumber(p, child.first);
        if (child.clade == kNoClade) {
            *p++ = '(';
            p = putNumber(p, child.first);
            *p++ = ',';
            p = putNumber(p, child.second);
            *p++ = ')';
            return p;
        }
        assert(_rank_below[child.clade] != kNoRank);
        const auto& [a, b] = _children[_rank_below[child.clade]];
        _stack.insert(_stack.end(), {{{}, ')'}, {b, 0}, {{}, ','}, {a, 0}, {{}, '('}});
        return p;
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

    Child childOf(const uint64_t* clade) const {
        std::array<unsigned, 3> taxa = lowestTaxa(clade);
        if (taxa[2] == 0)
            return {taxa[0], taxa[1], kNoClade};
        std::optional<Id> id = _ccdmap.lookUp(clade, 1);
        assert(id);
        return {taxa[0], taxa[1], *id};
    }

    // Children of a conditional clade in the order they are written below the root's child.
    std::array<Child, 2> childOrder(Id ccd) const {
        Child y = childOf(_ccdmap.words(ccd, 1));
        Child z = childOf(_ccdmap.words(ccd, 2));
        bool y_leaf = y.second == 0;
        bool z_leaf = z.second == 0;
        bool z_first = (y_leaf && z_leaf) ? z.first < y.first : (z_leaf && !y_leaf);
        return z_first ? std::array<Child, 2>{z, y} : std::array<Child, 2>{y, z};
    }

    const CCDMap& _ccdmap;
    const TopologyClades& _clades;
    size_t _nwords;
    unsigned _ntax;
    int _outgroup;
    std::vector<std::array<Child, 2>> _children;  // rank -> its children in childOrder
    std::vector<uint32_t> _rank_below;            // clade id -> rank of the topology's conditional clade below it
    std::vector<Item> _stack;
    std::string _buffer;  // the text of the topology being written
};

void appendListingHeader(std::string& details) {
    details += "Key to columns:\n";
    details += "  tree      = (arbitrary) index of a specific tree topology\n";
    details += "  count     = number of trees sampled corresponding to topology\n";
    details += "  log(prob) = log of the probability of topology computed using conditional clade distribution\n";
    details += "  newick    = Newick-formatted tree description of topology\n\n";
    appendFormat(details, "%20s %12s %12s  %s\n", "tree", "count", "log(prob)", "newick");
}

struct SampleFigures {
    size_t unique = 0;
    double coverage = 0.0;
    double naive_entropy = 0.0;  // minus the sum of p ln p over the topology frequencies
};

// Log probabilities of the topologies (SortedTopologies or MergedTopologies)
// under the sample's conditional clade distribution, listed with their Newick
// texts when newick is given; the coverage is their summed probability.
template <class Topologies>
SampleFigures topologyPass(const Topologies& topologies, const std::vector<double>& log_prob, TopologyNewick* newick,
                           TextOut& details) {
    SampleFigures figures;
    const unsigned total = topologies.trees();
    std::vector<double> log_probs;
    std::vector<uint32_t> ranks;
    double shift = 0.0;
    topologies.forEach([&](const SortedEntry& e) {
        e.ranks(ranks);
        const double lp = topologyLogProbability(ranks, log_prob);
        log_probs.push_back(lp);
        if (newick) {
            std::string& text = details.text();
            appendFormat(text, "%20zu %12u %12.5f  ", log_probs.size(), e.count, lp);
            newick->write(ranks, text);
            text += '\n';
            details.spill();
        }
        shift = std::max(shift, lp);
        double k = e.count;
        figures.naive_entropy -= (k / total) * (std::log(k) - std::log(static_cast<double>(total)));
    });
    figures.unique = log_probs.size();
    if (log_probs.empty())
        return figures;
    double sum = 0.0;
    for (double lp : log_probs)
        sum += std::exp(lp - shift);
    figures.coverage = std::exp(std::log(sum) + shift);
    if (figures.coverage - 1.0 > 1e-8)
        std::cerr << "*** this can't be right! exp_log_coverage = " << figures.coverage << "\n";
    return figures;
}

}  // namespace

void computeTopologyProbabilities(QestaData& info, CcdTerms& terms, std::vector<TopologyTable> tables, unsigned ntax,
                                  TextOut& listing_out) {
    const unsigned n = info._nsubsets;
    assert(tables.size() == n);
    const CCDMap& ccdmap = terms.ccdmap;
    const TopologyClades& clades = terms.clades;
    std::optional<TopologyNewick> newick;
    if (info._save_details)
        newick.emplace(ccdmap, clades, ntax, info._outgroup);
    TopologyNewick* listing = newick ? &*newick : nullptr;

    std::string& details = listing_out.text();
    LogConditionalProbabilities& log_probabilities = terms.log_probabilities;
    std::vector<SortedTopologies> subsets;
    subsets.reserve(n);  // the merged sample points into their codes
    for (unsigned i = 0; i < n; ++i) {
        subsets.emplace_back(std::exchange(tables[i], TopologyTable()), clades);  // the table is freed
        if (listing) {
            appendFormat(details, "\nTree topology posterior probabilities for tree file %u\n", i + 1);
            appendFormat(details, "Distinct tree topologies from file %s:\n\n", info._tree_file_names[i].c_str());
            appendListingHeader(details);
        }
        SampleFigures f = topologyPass(subsets.back(), log_probabilities.ofSubset(i), listing, listing_out);
        if (listing)
            appendFormat(details, "\nFrom tree file %s: unique = %zu  naive entropy = %.5f coverage = %.5f\n",
                         info._tree_file_names[i].c_str(), f.unique, f.naive_entropy, f.coverage);
        info._unique[i] = static_cast<double>(f.unique);
        info._coverage[i] = f.coverage;
    }

    if (listing) {
        details += "\nTree topology posterior probabilities for the merged tree file\n";
        details += "Distinct tree topologies in merged tree sample\n\n";
        appendListingHeader(details);
    }
    SampleFigures f = topologyPass(MergedTopologies(subsets), log_probabilities.merged(), listing, listing_out);
    if (listing)
        appendFormat(details, "\nFrom merged: unique = %zu  naive entropy = %.5f coverage = %.5f\n", f.unique,
                     f.naive_entropy, f.coverage);
    info._unique[n] = static_cast<double>(f.unique);
    info._coverage[n] = f.coverage;
}

}  // namespace qesta
