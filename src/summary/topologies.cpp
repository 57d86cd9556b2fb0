#include "summary/topologies.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "count/delta_varint.hpp"
#include "count/distinct_sorter.hpp"
#include "util/append_format.hpp"
#include "util/parallel.hpp"
#include "util/record_arena.hpp"

namespace qesta {

namespace {

using Id = CCDMap::Id;

// A distinct topology of a sample: the code of the ascending key-order ranks
// of its conditional clades (delta_varint.hpp), its number of trees and its log
// probabilities in the sample and in the merged one.
// Codes compare with memcmp as the rank sequences compare lexicographically;
// their first sixteen bytes, big-endian in two words and padded with zeros,
// decide most comparisons (codes that differ there compare as their prefixes
// do). Samples of one species tree share many clades, and the codes of their
// topologies often their first eight bytes.
struct SortedEntry {
    std::array<uint64_t, 2> prefix{};
    const uint8_t* code = nullptr;
    uint32_t length = 0;
    unsigned count = 0;
    double log_prob = 0.0;
    double merged_log_prob = 0.0;

    SortedEntry() = default;
    SortedEntry(const uint8_t* code_, uint32_t length_, unsigned count_, double log_prob_, double merged_log_prob_)
        : prefix{prefixOf(code_, length_, 0), prefixOf(code_, length_, 8)},
          code(code_),
          length(length_),
          count(count_),
          log_prob(log_prob_),
          merged_log_prob(merged_log_prob_) {}

    bool operator<(const SortedEntry& o) const {
        if (prefix[0] != o.prefix[0])
            return prefix[0] < o.prefix[0];
        if (prefix[1] != o.prefix[1])
            return prefix[1] < o.prefix[1];
        return compareCodes(code, length, o.code, o.length) < 0;
    }
    bool operator==(const SortedEntry& o) const {
        return prefix == o.prefix && compareCodes(code, length, o.code, o.length) == 0;
    }

    void ranks(std::vector<uint32_t>& out) const {
        out.clear();
        readDeltas(code, code + length, out);
    }

private:
    // Eight bytes of the code from byte from on.
    static uint64_t prefixOf(const uint8_t* code, uint32_t length, uint32_t from) {
        uint64_t prefix = 0;
        for (uint32_t i = from; i < from + 8; ++i)
            prefix = (prefix << 8) | (i < length ? code[i] : 0);
        return prefix;
    }
};

// Adds up the counts of equal entries, next to each other, which then come once.
void addUp(std::vector<SortedEntry>& entries) {
    size_t kept = 0;
    for (const SortedEntry& e : entries) {
        if (kept > 0 && e == entries[kept - 1])
            entries[kept - 1].count += e.count;
        else
            entries[kept++] = e;
    }
    entries.resize(kept);
}

// The terms by rank of a subset's sample and of the merged one.
struct SampleTerms {
    const std::vector<double>& subset;
    const std::vector<double>& merged;
};

// The distinct topologies of one subset in key order with their log probabilities,
// found in blocks of topologies on up to threads threads.
class SortedTopologies {
public:
    SortedTopologies() = default;
    SortedTopologies(const SubsetTopologies& table, const TopologyClades& clades, SampleTerms terms, unsigned threads) {
        const std::vector<SubsetTopologies::Block> blocks = table.blocks(kBlock);
        std::vector<size_t> firsts{0};  // by block, the index of its first entry
        for (const SubsetTopologies::Block& block : blocks)
            firsts.push_back(firsts.back() + block.size);
        _codes.resize(blocks.size());
        _entries.resize(firsts.back());
        parallelFor(blocks.size(), threads, [&](size_t b, unsigned) {
            rankCodes(table, blocks[b], clades, terms, _codes[b], _entries.data() + firsts[b]);
        });
        for (const SortedEntry& e : _entries)
            _trees += e.count;
        parallelSort(_entries, std::less<SortedEntry>(), threads);
        addUp(_entries);
    }

    const std::vector<SortedEntry>& entries() const { return _entries; }
    unsigned trees() const { return _trees; }

private:
    static constexpr size_t kBlock = 4096;

    // The topologies of a block as rank codes, their entries written from entries on, in order.
    static void rankCodes(const SubsetTopologies& table, const SubsetTopologies::Block& block,
                          const TopologyClades& clades, SampleTerms terms, RecordArena& codes, SortedEntry* entries) {
        DistinctSorter sorter;
        std::vector<uint32_t> ranks;
        table.forEachIn(block, [&](const std::vector<Id>& ids, unsigned count) {
            ranks.resize(ids.size());
            for (size_t i = 0; i < ids.size(); ++i) {
                assert(clades.rank_of[ids[i]] != TopologyClades::kNoRank);
                ranks[i] = clades.rank_of[ids[i]];
            }
            sorter.sort(ranks, static_cast<uint32_t>(clades.ids.size() - 1));
            uint8_t* code = codes.room(deltasRoom(ranks.size()));
            const auto length =
                static_cast<uint32_t>(writeDeltas(code, ranks.data(), ranks.data() + ranks.size()) - code);
            codes.commit(length);
            *entries++ = SortedEntry(code, length, count, topologyLogProbability(ranks, terms.subset),
                                     topologyLogProbability(ranks, terms.merged));
        });
    }

    std::vector<RecordArena> _codes;  // by block
    std::vector<SortedEntry> _entries;
    unsigned _trees = 0;
};

// The subsets' topologies in key order, each with its number of trees and log
// probabilities; the subsets side by side, each on its share of the threads and with
// terms by rank of its thread's own: as many at once as such terms take 64 MB. The
// tables are freed afterwards on this thread: threads freeing side by side into the
// counting threads' heaps wait on each other's locks.
std::vector<SortedTopologies> sortTopologies(std::vector<SubsetTopologies> tables, const TopologyClades& clades,
                                             const LogConditionalProbabilities& log_probabilities, unsigned threads) {
    constexpr size_t kTermBytes = size_t(64) << 20;
    const size_t n = tables.size();
    const size_t nranks = clades.ids.size();
    const size_t side = std::clamp<size_t>(kTermBytes / (sizeof(double) * std::max<size_t>(nranks, 1)), 1,
                                           std::max<size_t>(1, std::min<size_t>(n, threads)));
    const auto each = static_cast<unsigned>(std::max<size_t>(1, threads / side));
    std::vector<std::vector<double>> terms(side);
    std::vector<SortedTopologies> subsets(n);
    parallelFor(n, static_cast<unsigned>(side), [&](size_t i, unsigned worker) {
        terms[worker].resize(nranks);
        log_probabilities.setTerms(static_cast<unsigned>(i), terms[worker]);
        subsets[i] = SortedTopologies(tables[i], clades, {terms[worker], log_probabilities.merged()}, each);
    });
    return subsets;
}

// The union of the topologies of all subsets in key order, their counts added and
// their log probabilities the merged sample's. The entries point into the subsets'
// codes.
std::vector<SortedEntry> mergeTopologies(const std::vector<SortedTopologies>& subsets, unsigned threads) {
    std::vector<const std::vector<SortedEntry>*> runs;
    for (const SortedTopologies& subset : subsets)
        runs.push_back(&subset.entries());
    std::vector<SortedEntry> merged = mergeVectors(runs, std::less<SortedEntry>(), threads);
    addUp(merged);
    for (SortedEntry& e : merged)
        e.log_prob = e.merged_log_prob;
    return merged;
}

// A child as a topology's text writes it: one taxon (second 0), two taxa, or a
// clade of three or more, written through the topology's conditional clade below it.
struct Child {
    static constexpr uint32_t kNoClade = UINT32_MAX;

    unsigned first;
    unsigned second;
    uint32_t clade;  // its number in TopologyClades; kNoClade for fewer than three taxa
};

// The two children of every topology clade (by rank), in the order that they are
// written below the root's child: within a clade, leaves come first in ascending
// taxon order, then child clades in key order.
class TopologyShapes {
public:
    TopologyShapes(const CCDMap& ccdmap, const TopologyClades& clades, unsigned threads)
        : _ccdmap(ccdmap),
          _nwords(ccdmap.nwords()),
          _clade_number(ccdmap.size(), Child::kNoClade),
          _children(clades.ids.size()) {
        for (size_t r = 0; r < clades.ids.size(); ++r)
            _clade_number[ccdmap.cladeOf(clades.ids[r])] = clades.clade_number[r];
        constexpr size_t kBlock = 4096;  // clades a block
        const size_t n = _children.size();
        parallelFor((n + kBlock - 1) / kBlock, threads, [&](size_t b, unsigned) {
            std::vector<uint64_t> room(_nwords);  // a larger child's words
            for (size_t r = b * kBlock; r < std::min(n, (b + 1) * kBlock); ++r)
                _children[r] = childOrder(clades.ids[r], room.data());
        });
    }

    const std::array<Child, 2>& children(uint32_t rank) const { return _children[rank]; }

private:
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
            return {taxa[0], taxa[1], Child::kNoClade};
        std::optional<Id> id = _ccdmap.lookUp(clade, 1);
        assert(id && _clade_number[*id] != Child::kNoClade);
        return {taxa[0], taxa[1], _clade_number[*id]};
    }

    // room: nwords words to work out the larger child in.
    std::array<Child, 2> childOrder(Id ccd, uint64_t* room) const {
        Child y = childOf(_ccdmap.child(ccd, 0, room));
        Child z = childOf(_ccdmap.child(ccd, 1, room));
        bool y_leaf = y.second == 0;
        bool z_leaf = z.second == 0;
        bool z_first = (y_leaf && z_leaf) ? z.first < y.first : (z_leaf && !y_leaf);
        return z_first ? std::array<Child, 2>{z, y} : std::array<Child, 2>{y, z};
    }

    const CCDMap& _ccdmap;
    size_t _nwords;
    std::vector<uint32_t> _clade_number;          // clade id -> its number in TopologyClades
    std::vector<std::array<Child, 2>> _children;  // by rank
};

// Bare Newick text of a topology, as building a tree from its clades and
// writing it without lengths gives it: children in the order of TopologyShapes;
// the children of the root's child come in the reverse order. One writer a thread.
class TopologyNewick {
public:
    TopologyNewick(const TopologyClades& clades, const TopologyShapes& shapes, unsigned ntax, int outgroup)
        : _clades(clades),
          _shapes(shapes),
          _ntax(ntax),
          _outgroup(outgroup),
          _rank_below(clades.nclades, kNoRank),
          _buffer(bufferSize(ntax), '\0') {}

    // Appends the text of the topology whose conditional clades have the given ranks, ascending.
    void write(const std::vector<uint32_t>& ranks, std::string& text) {
        for (uint32_t r : ranks)
            _rank_below[_clades.clade_number[r]] = r;
        char* end = writeTopology(ranks, _buffer.data());
        text.append(_buffer.data(), end);
        for (uint32_t r : ranks)
            _rank_below[_clades.clade_number[r]] = kNoRank;
    }

private:
    static constexpr uint32_t kNoRank = TopologyClades::kNoRank;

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
            const auto& [a, b] = _shapes.children(ranks.back());  // the root's child comes last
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
        if (child.clade == Child::kNoClade) {
            *p++ = '(';
            p = putNumber(p, child.first);
            *p++ = ',';
            p = putNumber(p, child.second);
            *p++ = ')';
            return p;
        }
        assert(_rank_below[child.clade] != kNoRank);
        const auto& [a, b] = _shapes.children(_rank_below[child.clade]);
        _stack.insert(_stack.end(), {{{}, ')'}, {b, 0}, {{}, ','}, {a, 0}, {{}, '('}});
        return p;
    }

    const TopologyClades& _clades;
    const TopologyShapes& _shapes;
    unsigned _ntax;
    int _outgroup;
    std::vector<uint32_t> _rank_below;  // clade number -> rank of the topology's conditional clade below it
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

// What the details list of topologies needs: the shapes, shared, and a writer a
// thread, made when its thread first writes.
class Listing {
public:
    Listing(const CCDMap& ccdmap, const TopologyClades& clades, unsigned ntax, int outgroup, unsigned threads)
        : _clades(clades),
          _shapes(ccdmap, clades, threads),
          _ntax(ntax),
          _outgroup(outgroup),
          _writers(threads) {}

    // Lines of about 256 KB a block, so that the blocks waiting to go out stay small.
    size_t linesPerBlock() const { return std::clamp<size_t>((size_t(256) << 10) / (7 * _ntax + 48), 16, 512); }

    TopologyNewick& writer(unsigned worker) {
        if (!_writers[worker])
            _writers[worker].emplace(_clades, _shapes, _ntax, _outgroup);
        return *_writers[worker];
    }

private:
    const TopologyClades& _clades;
    TopologyShapes _shapes;
    unsigned _ntax;
    int _outgroup;
    std::vector<std::optional<TopologyNewick>> _writers;
};

// The line of each topology, worked out in blocks on several threads. Lines go out
// in order, a few blocks at a time.
void listTopologies(const std::vector<SortedEntry>& entries, Listing& listing, TextOut& details, unsigned threads) {
    const size_t kBlock = listing.linesPerBlock();
    const size_t n = entries.size();
    const size_t nblocks = (n + kBlock - 1) / kBlock;
    const size_t wave = size_t(2) * threads;
    std::vector<std::string> lines(wave);
    for (size_t first = 0; first < nblocks; first += wave) {
        const size_t count = std::min(nblocks - first, wave);
        parallelFor(count, threads, [&](size_t b, unsigned worker) {
            std::vector<uint32_t> ranks;
            const size_t end = std::min(n, (first + b + 1) * kBlock);
            for (size_t k = (first + b) * kBlock; k < end; ++k) {
                entries[k].ranks(ranks);
                appendFormat(lines[b], "%20zu %12u %12.5f  ", k + 1, entries[k].count, entries[k].log_prob);
                listing.writer(worker).write(ranks, lines[b]);
                lines[b] += '\n';
            }
        });
        for (size_t b = 0; b < count; ++b) {
            details.text() += lines[b];
            lines[b].clear();
            details.spill();
        }
    }
}

// Figures of a sample's topologies under its conditional clade distribution; the
// coverage is their summed probability.
SampleFigures sampleFigures(const std::vector<SortedEntry>& entries, unsigned total) {
    SampleFigures figures;
    double shift = 0.0;
    for (const SortedEntry& e : entries) {
        shift = std::max(shift, e.log_prob);
        double count = e.count;
        figures.naive_entropy -= (count / total) * (std::log(count) - std::log(static_cast<double>(total)));
    }
    figures.unique = entries.size();
    if (entries.empty())
        return figures;
    double sum = 0.0;
    for (const SortedEntry& e : entries)
        sum += std::exp(e.log_prob - shift);
    figures.coverage = std::exp(std::log(sum) + shift);
    if (figures.coverage - 1.0 > 1e-8)
        std::cerr << "*** this can't be right! exp_log_coverage = " << figures.coverage << "\n";
    return figures;
}

// The subsets' figures: with a listing one after another, with their lists; else side by side.
std::vector<SampleFigures> subsetFigures(const std::vector<SortedTopologies>& subsets,
                                         const std::vector<std::string>& names, Listing* listing, TextOut& listing_out,
                                         unsigned threads) {
    std::vector<SampleFigures> figures(subsets.size());
    if (!listing) {
        parallelFor(subsets.size(), threads,
                    [&](size_t i, unsigned) { figures[i] = sampleFigures(subsets[i].entries(), subsets[i].trees()); });
        return figures;
    }
    std::string& details = listing_out.text();
    for (unsigned i = 0; i < subsets.size(); ++i) {
        appendFormat(details, "\nTree topology posterior probabilities for tree file %u\n", i + 1);
        appendFormat(details, "Distinct tree topologies from file %s:\n\n", names[i].c_str());
        appendListingHeader(details);
        listTopologies(subsets[i].entries(), *listing, listing_out, threads);
        const SampleFigures& f = figures[i] = sampleFigures(subsets[i].entries(), subsets[i].trees());
        appendFormat(details, "\nFrom tree file %s: unique = %zu  naive entropy = %.5f coverage = %.5f\n",
                     names[i].c_str(), f.unique, f.naive_entropy, f.coverage);
    }
    return figures;
}

}  // namespace

void computeTopologyProbabilities(QestaData& info, CcdTerms& terms, std::vector<SubsetTopologies> tables, unsigned ntax,
                                  TextOut& listing_out, unsigned threads) {
    const unsigned n = info._nsubsets;
    assert(tables.size() == n);
    const CCDMap& ccdmap = terms.ccdmap;
    const TopologyClades& clades = terms.clades;
    std::optional<Listing> listed;
    if (info._save_details)
        listed.emplace(ccdmap, clades, ntax, info._outgroup, threads);
    Listing* listing = listed ? &*listed : nullptr;

    std::string& details = listing_out.text();
    const std::vector<SortedTopologies> subsets =
        sortTopologies(std::move(tables), clades, terms.log_probabilities, threads);
    const std::vector<SampleFigures> figures =
        subsetFigures(subsets, info._tree_file_names, listing, listing_out, threads);
    unsigned total = 0;
    for (unsigned i = 0; i < n; ++i) {
        info._unique[i] = static_cast<double>(figures[i].unique);
        info._coverage[i] = figures[i].coverage;
        total += subsets[i].trees();
    }

    const std::vector<SortedEntry> merged = mergeTopologies(subsets, threads);
    if (listing) {
        details += "\nTree topology posterior probabilities for the merged tree file\n";
        details += "Distinct tree topologies in merged tree sample\n\n";
        appendListingHeader(details);
        listTopologies(merged, *listing, listing_out, threads);
    }
    const SampleFigures f = sampleFigures(merged, total);
    if (listing)
        appendFormat(details, "\nFrom merged: unique = %zu  naive entropy = %.5f coverage = %.5f\n", f.unique,
                     f.naive_entropy, f.coverage);
    info._unique[n] = static_cast<double>(f.unique);
    info._coverage[n] = f.coverage;
}

}  // namespace qesta
