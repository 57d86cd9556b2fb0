#include "summary/consensus.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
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

template <class F>
void forEachBit(const uint64_t* words, unsigned n, F f) {
    for (unsigned i = 0; i < n; ++i)
        for (uint64_t bits = words[i]; bits != 0; bits &= bits - 1)
            f(i * 64 + static_cast<uint32_t>(__builtin_ctzll(bits)));
}

// A place for each of the n words' bits, such that each of the sets (their sizes
// and words) lies in a row: the sets taken smallest first, each skipped when it
// crosses one taken before.
std::vector<uint32_t> rowPlaces(std::vector<std::pair<unsigned, const uint64_t*>> sets, unsigned n) {
    std::stable_sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const uint32_t nbits = n * 64;
    std::vector<uint32_t> group(nbits);  // bit -> the row that holds it
    std::vector<std::vector<uint32_t>> rows(nbits);
    for (uint32_t t = 0; t < nbits; ++t) {
        group[t] = t;
        rows[t] = {t};
    }
    std::vector<uint32_t> seen(nbits, UINT32_MAX);  // row -> the last set that met it
    std::vector<uint32_t> met;
    for (uint32_t k = 0; k < sets.size(); ++k) {
        met.clear();
        size_t held = 0;
        forEachBit(sets[k].second, n, [&](uint32_t t) {
            if (std::exchange(seen[group[t]], k) != k) {
                met.push_back(group[t]);
                held += rows[group[t]].size();
            }
        });
        if (held != sets[k].first)  // a row met sticks out
            continue;
        auto into = std::max_element(met.begin(), met.end(),
                                     [&](uint32_t a, uint32_t b) { return rows[a].size() < rows[b].size(); });
        for (uint32_t row : met) {
            if (row == *into)
                continue;
            for (uint32_t t : rows[row])
                group[t] = *into;
            rows[*into].insert(rows[*into].end(), rows[row].begin(), rows[row].end());
            rows[row].clear();
        }
    }
    std::vector<uint32_t> place(nbits);
    uint32_t next = 0;
    for (uint32_t t = 0; t < nbits; ++t) {
        for (uint32_t member : rows[group[t]])
            place[member] = next++;
        rows[group[t]].clear();
    }
    return place;
}

constexpr size_t kFetchAhead = 16;

// Clades of a list sorted by w whose w is above one half.
std::vector<Split> majorityClades(const CladeInfoList& sorted) {
    std::vector<Split> majority;
    for (const CladeInfo& clade : sorted) {
        if (clade.w <= 0.5)
            break;
        majority.push_back(clade.split.toSplit());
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
        _nwords = clades.front().split.nwords();
    _words.reserve(clades.size() * _nwords);
    _folds.reserve(clades.size());
    for (size_t i = 0; i < clades.size(); ++i) {
        // The splits lie in another order (the walk's): fetched ahead.
        if (i + kFetchAhead < clades.size())
            __builtin_prefetch(clades[i + kFetchAhead].split.words());
        const uint64_t* words = clades[i].split.words();
        assert(clades[i].split.nwords() == _nwords);
        _words.insert(_words.end(), words, words + _nwords);
        _folds.push_back(foldOf(words, _nwords));
    }
    while (_majority < clades.size() && clades[_majority].w > 0.5)
        ++_majority;
    fillSlots();
    if (_nwords >= kRowWords)
        placeTaxa();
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

// The clades above one half are compatible with each other: in the order of
// rowPlaces, each fills a row, and most tests of conflict look at rows only.
// Entries are placed a block at a time, when a search first reaches them.
void CladeIndex::placeTaxa() {
    std::vector<std::pair<unsigned, const uint64_t*>> rows;
    for (size_t i = 0; i < _clades.size(); ++i)
        if (_clades[i].w > 0.5)
            rows.emplace_back(_clades[i].split.countOnBits(), &_words[i * _nwords]);
    _place = rowPlaces(rows, _nwords);
    _placed = std::make_unique<Placed[]>((_clades.size() + kPlacedBlock - 1) / kPlacedBlock);
}

const CladeIndex::Placed& CladeIndex::placed(size_t block) const {
    Placed& p = _placed[block];
    std::call_once(p.once, [&] {
        const size_t begin = block * kPlacedBlock;
        const size_t n = std::min(_clades.size() - begin, kPlacedBlock);
        p.words.assign(n * _nwords, 0);
        p.lo.assign(n, UINT32_MAX);
        p.hi.assign(n, 0);
        p.solid.assign(n, 0);
        for (size_t k = 0; k < n; ++k) {
            uint32_t bits = 0;
            forEachBit(&_words[(begin + k) * _nwords], _nwords, [&](uint32_t t) {
                const uint32_t at = _place[t];
                p.words[k * _nwords + at / 64] |= uint64_t(1) << (at % 64);
                p.lo[k] = std::min(p.lo[k], at);
                p.hi[k] = std::max(p.hi[k], at);
                ++bits;
            });
            p.solid[k] = bits > 0 && p.hi[k] - p.lo[k] + 1 == bits;
        }
    });
    return p;
}

CladeIndex::Row CladeIndex::row(size_t entry) const {
    const Placed& p = placed(entry / kPlacedBlock);
    const size_t k = entry % kPlacedBlock;
    return {p.lo[k], p.hi[k], p.solid[k] != 0, &p.words[k * _nwords]};
}

size_t CladeIndex::find(SplitView q) const {
    assert(_clades.empty() || q.nwords() == _nwords);
    const uint64_t* words = q.words();
    const size_t mask = _slots.size() - 1;
    for (size_t slot = hashOf(words, _nwords) & mask; _slots[slot] != 0; slot = (slot + 1) & mask) {
        const size_t i = _slots[slot] - 1;
        if (std::equal(words, words + _nwords, &_words[i * _nwords]))
            return i;
    }
    return npos;
}

// The first entries of w above one half conflict with none of each other: the counts
// of any two add up to more than the trees, so some tree holds both.
size_t CladeIndex::firstConflict(size_t own) const {
    const size_t from = std::max(own + 1, own < _majority ? _majority : 0);
    if (_nwords >= kRowWords) {
        const Row mine = row(own);
        if (mine.solid)
            return firstCrossing(from, mine);
    }
    const uint64_t* words = &_words[own * _nwords];
    const uint64_t fold = _folds[own];
    for (size_t i = from; i < _clades.size(); ++i)
        if ((_folds[i] & fold) != 0 && wordsConflict(words, &_words[i * _nwords], _nwords))
            return i;
    return npos;
}

// A solid entry conflicts only with entries whose rows cross its own: runs of
// entries from from on are passed over by their rows.
size_t CladeIndex::firstCrossing(size_t from, const Row& mine) const {
    const size_t n = _clades.size();
    for (size_t i = from; i < n;) {
        const size_t end = std::min(n, (i / kRun + 1) * kRun);  // runs lie within blocks
        const Placed& p = placed(i / kPlacedBlock);
        const size_t begin = i - i % kPlacedBlock;
        if (rowsCross(mine, p, i - begin, end - begin))
            for (; i < end; ++i)
                if (rowCrosses(mine, p.lo[i - begin], p.hi[i - begin]) && solidConflict(mine, row(i)))
                    return i;
        i = end;
    }
    return npos;
}

// Whether the row of any of the block's entries from begin to end crosses that of mine.
bool CladeIndex::rowsCross(const Row& mine, const Placed& p, size_t begin, size_t end) {
    const uint32_t* los = p.lo.data();
    const uint32_t* his = p.hi.data();
    unsigned any = 0;
    for (size_t k = begin; k < end; ++k)
        any |= rowCrosses(mine, los[k], his[k]);
    return any != 0;
}

// Whether other, whose row meets that of solid, conflicts with it.
bool CladeIndex::solidConflict(const Row& solid, const Row& other) {
    if (solid.lo <= other.lo && other.hi <= solid.hi)  // inside
        return false;
    if (solid.lo < other.lo || other.hi < solid.hi)  // each has taxa past the other's end
        return true;
    // Whether other holds some but not all of solid's places.
    uint64_t some = 0;
    uint64_t missed = 0;
    for (uint32_t w = solid.lo / 64; w <= solid.hi / 64; ++w) {
        uint64_t mask = ~uint64_t(0);
        if (w == solid.lo / 64)
            mask &= ~uint64_t(0) << (solid.lo % 64);
        if (w == solid.hi / 64)
            mask &= ~uint64_t(0) >> (63 - solid.hi % 64);
        some |= other.words[w] & mask;
        missed |= ~other.words[w] & mask;
    }
    return some != 0 && missed != 0;
}

bool setCladeFigures(Split& q, const CladeIndex& index) {
    const size_t own = index.find(q.view());
    if (own == CladeIndex::npos)
        return false;
    const CladeInfoList& clades = index.clades();
    q._info = clades[own].ipct;
    q._prob = clades[own].w;
    q._dissonance = clades[own].d;
    q._ic = 1.0;
    const size_t conflict = index.firstConflict(own);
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
