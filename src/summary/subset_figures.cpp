/*
 * Stores clades as rows of flat arrays that grow in step: taxa words, p and I. Rows are added
 * singly or as whole parts, then index() closes the table to additions and find() becomes usable.
 */
#include "summary/subset_figures.hpp"

#include <algorithm>
#include <cassert>

namespace qesta {

void SubsetFigures::add(SplitView clade, const std::vector<double>& p, const std::vector<double>& I) {
    assert(!_index && p.size() >= _nsubsets && I.size() >= _nsubsets);
    assert(size() == 0 || clade.ntax() == _ntax);
    _ntax = clade.ntax();
    _words.insert(_words.end(), clade.words(), clade.words() + clade.nwords());
    _p.insert(_p.end(), p.begin(), p.begin() + _nsubsets);
    _I.insert(_I.end(), I.begin(), I.begin() + _nsubsets);
}

void SubsetFigures::append(SubsetFigures& part) {
    assert(!_index && part._nsubsets == _nsubsets);
    // A part without rows may still have _ntax 0, which must not replace the width of the rows
    // here.
    if (part.size() == 0)
        return;
    assert(size() == 0 || part._ntax == _ntax);
    _ntax = part._ntax;
    _words.insert(_words.end(), part._words.begin(), part._words.end());
    _p.insert(_p.end(), part._p.begin(), part._p.end());
    _I.insert(_I.end(), part._I.begin(), part._I.end());
    part._words.clear();
    part._p.clear();
    part._I.clear();
}

void SubsetFigures::index() {
    // The views point into _words, which must not grow from here on.
    for (size_t row = 0; row < size(); ++row)
        _clades.push_back({clade(row), 0.0, 0.0, 0.0});
    _index.emplace(_clades);
}

double SubsetFigures::maxP(size_t row) const {
    // With 3 subsets, row 2 covers values 6 to 8; at least one subset is needed.
    const auto first = _p.begin() + static_cast<std::ptrdiff_t>(row * _nsubsets);
    return *std::max_element(first, first + _nsubsets);
}

size_t SubsetFigures::find(SplitView clade) const {
    assert(_index);
    return _index->find(clade);
}

}  // namespace qesta
