#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "summary/clade_info.hpp"
#include "tree/split.hpp"

namespace qesta {

class SubsetFigures;

// ln of the number of rooted binary topologies on k leaves, ln((2k-3)!!).
double lnRootedTopologies(unsigned k);

// One split of a clade-map key, read in place.
struct SplitWords {
    const uint64_t* words;
    unsigned nwords;

    unsigned countOnBits() const;
    // Same bits as split over these nwords words.
    bool operator==(const Split& split) const;
};

// Sets split to the taxa of words (a split over ntax taxa).
void assignSplit(Split& split, const SplitWords& words, unsigned ntax);

// A clade-map key read in place: nsplits splits of nwords words each, over ntax taxa,
// of which a conditional clade's first two only (its larger child is not stored).
struct KeyView {
    const uint64_t* words;
    unsigned nsplits;
    unsigned nwords;
    unsigned ntax;

    unsigned size() const { return nsplits; }
    SplitWords operator[](unsigned k) const {
        assert(k < 2 && k < nsplits);
        return {words + size_t(k) * nwords, nwords};
    }
};

// A key's count in one subset.
struct SubsetCount {
    unsigned subset;
    double count;
};
// The nonzero counts of a key, subsets ascending.
using SubsetCountList = std::vector<SubsetCount>;

// Working record of the information estimation: one clade at a time, per
// subset and merged (last element), plus running totals over all clades. A
// clade's figures are worked out in the subsets that hold it (and in those
// without trees); in every other subset they are 0.
class QestaData {
public:
    QestaData(const std::vector<unsigned>& tree_counts, const std::vector<std::string>& tree_file_names,
              unsigned ingroup, int outgroup);

    void newClade(const KeyView& v, const SubsetCountList& counts);
    void conditionalClade(const KeyView& v, const SubsetCountList& counts);
    // Returns the clade, whose taxa split views, with its merged figures; writes its
    // details block when _save_details is set.
    CladeInfo finalizeClade(std::string& details, SplitView split);
    void saveDetailedInfoForClade(std::string& details, double D);

    const std::vector<unsigned>& _tree_counts;
    const std::vector<std::string>& _tree_file_names;
    unsigned _nsubsets;
    unsigned _total_trees;
    unsigned _ingroup;  // taxa of the prior: all of them for rooted trees, else all but the outgroup
    double _total_entropy;
    int _outgroup;
    bool _save_details = false;
    SubsetFigures* _subset_figures = nullptr;  // gets every clade's figures per subset when set
    Split _clade;
    std::vector<double> _clade_H;
    std::vector<double> _clade_Hp;
    std::vector<double> _clade_count;
    std::vector<double> _clade_prob;
    std::vector<double> _I;
    std::vector<double> _Ipct;
    std::vector<double> _total_I;
    double _total_D = 0.0;
    std::vector<double> _unique;
    std::vector<double> _coverage;

    // For a walk in parts, each through a record of its own: a fresh record of the same
    // run (it reads nothing that other stages may write meanwhile) that logs the terms
    // of the totals instead of adding them; addTerms adds a part's terms, in their
    // order, as a walk in one piece would have.
    QestaData partRecord() const;
    void addTerms(QestaData& part);

private:
    // Probability, information and totals of subset i (or merged, i = _nsubsets) from trees trees.
    void finishSubset(unsigned i, unsigned trees);
    // lnRootedTopologies(k), remembered: the walk asks for the same few values millions of times.
    double lnTopologies(unsigned k);

    std::vector<double> _ln_topologies;
    unsigned _clade_size = 0;        // taxa of the current clade
    std::vector<unsigned> _holding;  // subsets that hold the current clade
    std::vector<unsigned> _empty;    // subsets without trees
    std::vector<unsigned> _worked;   // both, ascending: where the clade's figures are worked out
    bool _log_terms = false;
    std::vector<std::pair<unsigned, double>> _I_terms;  // (subset, I), in order
    std::vector<double> _D_terms;
};

}  // namespace qesta
