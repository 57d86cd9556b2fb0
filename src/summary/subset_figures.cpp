#include "summary/subset_figures.hpp"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace qesta {

void SubsetFigures::add(const Split& clade, const std::vector<double>& p, const std::vector<double>& I) {
    assert(!_index && p.size() >= _nsubsets && I.size() >= _nsubsets);
    _clades.push_back({clade, 0.0, 0.0, 0.0});
    _p.insert(_p.end(), p.begin(), p.begin() + _nsubsets);
    _I.insert(_I.end(), I.begin(), I.begin() + _nsubsets);
}

void SubsetFigures::append(SubsetFigures& part) {
    assert(!_index && part._nsubsets == _nsubsets);
    std::move(part._clades.begin(), part._clades.end(), std::back_inserter(_clades));
    _p.insert(_p.end(), part._p.begin(), part._p.end());
    _I.insert(_I.end(), part._I.begin(), part._I.end());
    part._clades.clear();
    part._p.clear();
    part._I.clear();
}

void SubsetFigures::index() { _index.emplace(_clades); }

double SubsetFigures::maxP(size_t row) const {
    const auto first = _p.begin() + static_cast<std::ptrdiff_t>(row * _nsubsets);
    return *std::max_element(first, first + _nsubsets);
}

size_t SubsetFigures::find(const Split& clade) const {
    assert(_index);
    return _index->find(clade);
}

}  // namespace qesta
