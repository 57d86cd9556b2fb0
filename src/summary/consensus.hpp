#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "summary/clade_info.hpp"
#include "tree/split.hpp"
#include "tree/tree_manip.hpp"

namespace qesta {

// Internode certainty of a clade of posterior p1 against a conflicting clade of posterior p2.
double internodeCertainty(double p1, double p2);

// The clades of a list, found by their split.
class CladeIndex {
public:
    explicit CladeIndex(const CladeInfoList& clades);
    const CladeInfoList& clades() const { return _clades; }
    // Position of the entry of q's split; npos when there is none.
    size_t find(SplitView q) const;
    // Position of the first entry after own that conflicts with it; npos when there is none.
    size_t firstConflict(size_t own) const;

    static constexpr size_t npos = SIZE_MAX;

private:
    // Conflicts of solid entries are found by rows once splits take kRowWords words.
    static constexpr unsigned kRowWords = 8;
    static constexpr size_t kRun = 32;            // entries whose rows are looked at together
    static constexpr size_t kPlacedBlock = 4096;  // entries placed together, a multiple of kRun

    // A block of entries with the taxa at their places in the order of placeTaxa,
    // and where each entry's taxa lie in that order: from lo to hi, solid when
    // they fill that row.
    struct Placed {
        std::once_flag once;
        std::vector<uint64_t> words;
        std::vector<uint32_t> lo;
        std::vector<uint32_t> hi;
        std::vector<char> solid;
    };
    struct Row {
        uint32_t lo;
        uint32_t hi;
        bool solid;
        const uint64_t* words;  // placed
    };

    void fillSlots();
    void placeTaxa();
    const Placed& placed(size_t block) const;
    Row row(size_t entry) const;
    // Whether the row from lo to hi meets that of solid without lying inside it.
    static bool rowCrosses(const Row& solid, uint32_t lo, uint32_t hi) {
        return (lo <= solid.hi) & (solid.lo <= hi) & ((lo < solid.lo) | (hi > solid.hi));
    }
    static bool rowsCross(const Row& solid, const Placed& p, size_t begin, size_t end);
    size_t firstCrossing(size_t from, const Row& mine) const;
    static bool solidConflict(const Row& solid, const Row& other);

    const CladeInfoList& _clades;
    unsigned _nwords = 0;
    std::vector<uint64_t> _words;               // every entry's split, in list order: a scan stays in cache
    std::vector<uint64_t> _folds;               // every entry's words ORed together (foldOf)
    std::vector<uint32_t> _place;               // taxon -> its place in the order of placeTaxa
    mutable std::unique_ptr<Placed[]> _placed;  // by block of entries, placed when first needed
    std::vector<uint32_t> _slots;               // open addressing by hash: entry position + 1, or 0 for none
    size_t _majority = 0;                       // the first entries, those of w above one half
};

// Sets q's P, I and D from its own entry of the clades (sorted by w) and its IC
// against the first later entry that conflicts with it. False if q has no entry.
bool setCladeFigures(Split& q, const CladeIndex& clades);
// The same for every split, on up to threads threads; found[i] tells whether splits[i] has an entry.
std::vector<char> setCladeFigures(const std::vector<Split*>& splits, const CladeIndex& clades, unsigned threads);

// The majority-rule consensus of the clades (those of w above one half), every clade
// annotated with its P, I, D and IC (worked out on up to threads threads); none for
// the star tree. Rooted as root_at says. Leaves the clades sorted by w.
TreeManip<Node>::TreeShPtr majorityRuleTree(CladeInfoList& clades, int root_at, unsigned threads = 1);

// The majority-rule consensus as Newick text; empty for the star tree.
std::string buildMajorityRuleTree(CladeInfoList& clades, int root_at, unsigned threads = 1);

}  // namespace qesta
