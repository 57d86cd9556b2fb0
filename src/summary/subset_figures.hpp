#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "summary/clade_info.hpp"
#include "summary/consensus.hpp"
#include "tree/split.hpp"

namespace qesta {

// Every clade's posterior p* and information I in each subset, as the information
// walk leaves them; kept only for the outputs that show clades subset by subset.
class SubsetFigures {
public:
    explicit SubsetFigures(unsigned nsubsets) : _nsubsets(nsubsets) {}
    SubsetFigures(const SubsetFigures&) = delete;  // the index refers to the clades
    SubsetFigures& operator=(const SubsetFigures&) = delete;

    // Appends a clade (a copy of its taxa); p and I hold a value per subset (and may hold more).
    void add(SplitView clade, const std::vector<double>& p, const std::vector<double>& I);
    // Appends the clades of another, which is left empty.
    void append(SubsetFigures& part);
    // Makes the clades findable; after the last add.
    void index();

    unsigned nsubsets() const { return _nsubsets; }
    size_t size() const { return _words.size() / splitWords(_ntax); }
    SplitView clade(size_t row) const { return {&_words[row * splitWords(_ntax)], _ntax}; }
    double p(size_t row, unsigned subset) const { return _p[row * _nsubsets + subset]; }
    double I(size_t row, unsigned subset) const { return _I[row * _nsubsets + subset]; }
    // The largest p* of the row over the subsets.
    double maxP(size_t row) const;
    // The row of a clade; CladeIndex::npos when the walk did not meet it.
    size_t find(SplitView clade) const;

private:
    unsigned _nsubsets;
    unsigned _ntax = 0;
    std::vector<uint64_t> _words;  // the clades' taxa, row after row
    CladeInfoList _clades;         // views of them, for the index
    std::vector<double> _p;
    std::vector<double> _I;
    std::optional<CladeIndex> _index;
};

}  // namespace qesta
