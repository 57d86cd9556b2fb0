#include "summary/consensus.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "newick/newick_writer.hpp"
#include "tree/tree_manip.hpp"
#include "util/hash_mix.hpp"
#include "util/math.hpp"
#include "util/parallel.hpp"

namespace qesta {

namespace {

uint64_t hashOf(const uint64_t* words, unsigned n) {
    uint64_t h = 0;
    for (unsigned i = 0; i < n; ++i)
        h = finalMix(h ^ words[i]);
    return h;
}

// The words of a set ORed together: sets whose folds do not meet are disjoint.
uint64_t foldOf(const uint64_t* words, unsigned n) {
    uint64_t fold = 0;
    for (unsigned i = 0; i < n; ++i)
        fold |= words[i];
    return fold;
}

constexpr size_t kFetchAhead = 16;

// Clades of a list sorted by w whose w is above one half.
std::vector<Split> majorityClades(const CladeInfoList& sorted) {
    std::vector<Split> majority;
    for (const CladeInfo& clade : sorted) {
        if (clade.w <= 0.5)
            break;
        majority.push_back(clade.split);
    }
    return majority;
}

}  // namespace

double internodeCertainty(double p1, double p2) {
    double a = p1 / (p1 + p2);
    double b = p2 / (p1 + p2);
    return 1.0 + a * std::log(a) / kLn2 + b * std::log(b) / kLn2;
}

CladeIndex::CladeIndex(const CladeInfoList& clades) : _clades(clades) {
    if (!clades.empty())
        _nwords = static_cast<unsigned>(clades.front().split.words().size());
    _words.reserve(clades.size() * _nwords);
    _folds.reserve(clades.size());
    for (size_t i = 0; i < clades.size(); ++i) {
        // Each split's words lie on their own on the heap: fetched ahead.
        if (i + kFetchAhead < clades.size())
            __builtin_prefetch(clades[i + kFetchAhead].split.words().data());
        const std::vector<uint64_t>& words = clades[i].split.words();
        assert(words.size() == _nwords);
        _words.insert(_words.end(), words.begin(), words.end());
        _folds.push_back(foldOf(words.data(), _nwords));
    }
    fillSlots();
}

// At most half the slots taken, so that probes stay short.
void CladeIndex::fillSlots() {
    assert(_clades.size() < UINT32_MAX);
    size_t nslots = 2;
    while (nslots < 2 * _clades.size())
        nslots *= 2;
    _slots.assign(nslots, 0);
    for (size_t i = 0; i < _clades.size(); ++i) {
        size_t slot = hashOf(&_words[i * _nwords], _nwords) & (nslots - 1);
        while (_slots[slot] != 0)
            slot = (slot + 1) & (nslots - 1);
        _slots[slot] = static_cast<uint32_t>(i + 1);
    }
}

size_t CladeIndex::find(const Split& q) const {
    assert(_clades.empty() || q.words().size() == _nwords);
    const uint64_t* words = q.words().data();
    const size_t mask = _slots.size() - 1;
    for (size_t slot = hashOf(words, _nwords) & mask; _slots[slot] != 0; slot = (slot + 1) & mask) {
        const size_t i = _slots[slot] - 1;
        if (std::equal(words, words + _nwords, &_words[i * _nwords]))
            return i;
    }
    return npos;
}

size_t CladeIndex::firstConflict(size_t own, const Split& q) const {
    assert(q.words().size() == _nwords);
    const uint64_t* words = q.words().data();
    const uint64_t fold = foldOf(words, _nwords);
    for (size_t i = own + 1; i < _clades.size(); ++i)
        if ((_folds[i] & fold) != 0 && wordsConflict(words, &_words[i * _nwords], _nwords))
            return i;
    return npos;
}

bool setCladeFigures(Split& q, const CladeIndex& index) {
    const size_t own = index.find(q);
    if (own == CladeIndex::npos)
        return false;
    const CladeInfoList& clades = index.clades();
    q._info = clades[own].ipct;
    q._prob = clades[own].w;
    q._dissonance = clades[own].d;
    q._ic = 1.0;
    const size_t conflict = index.firstConflict(own, q);
    if (conflict != CladeIndex::npos)
        q._ic = internodeCertainty(q._prob, clades[conflict].w);
    return true;
}

std::vector<char> setCladeFigures(const std::vector<Split*>& splits, const CladeIndex& clades, unsigned threads) {
    std::vector<char> found(splits.size());
    // Small blocks: each search may run through all the clades.
    parallelForEach(splits.size(), 16, threads, [&](size_t i) { found[i] = setCladeFigures(*splits[i], clades); });
    return found;
}

TreeManip<Node>::TreeShPtr majorityRuleTree(CladeInfoList& clades, int root_at, unsigned threads) {
    sortCladeInfo(clades, &CladeInfo::w);
    std::vector<Split> majority = majorityClades(clades);
    if (majority.empty())
        return nullptr;
    std::vector<Split*> splits;
    for (Split& q : majority)
        splits.push_back(&q);
    [[maybe_unused]] const std::vector<char> found = setCladeFigures(splits, CladeIndex(clades), threads);
    assert(std::count(found.begin(), found.end(), 1) == static_cast<std::ptrdiff_t>(found.size()));
    TreeManip<Node> tm;
    tm.buildFromSplitVector(majority, root_at);
    return tm._tree;
}

std::string buildMajorityRuleTree(CladeInfoList& clades, int root_at, unsigned threads) {
    const TreeManip<Node>::TreeShPtr tree = majorityRuleTree(clades, root_at, threads);
    return tree ? makeNewick(*tree, 5, true) : "";
}

}  // namespace qesta
