#include "summary/subset_figures.hpp"

#include <algorithm>
#include <cassert>

namespace qesta {

void SubsetFigures::add(const Split& clade, const std::vector<double>& p, const std::vector<double>& I) {
    assert(!_index && p.size() >= _nsubsets && I.size() >= _nsubsets);
    _clades.push_back({clade, 0.0, 0.0, 0.0});
    _p.insert(_p.end(), p.begin(), p.begin() + _nsubsets);
    _I.insert(_I.end(), I.begin(), I.begin() + _nsubsets);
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
