#pragma once

#include <cstddef>
#include <cstdint>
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
    size_t find(const Split& q) const;
    // Position of the first entry after own that conflicts with q; npos when there is none.
    size_t firstConflict(size_t own, const Split& q) const;

    static constexpr size_t npos = SIZE_MAX;

private:
    void fillSlots();

    const CladeInfoList& _clades;
    unsigned _nwords = 0;
    std::vector<uint64_t> _words;  // every entry's split, in list order: a scan stays in cache
    std::vector<uint64_t> _folds;  // every entry's words ORed together (foldOf)
    std::vector<uint32_t> _slots;  // open addressing by hash: entry position + 1, or 0 for none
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
