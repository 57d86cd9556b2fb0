/*
 * Turns the counts of clades, and of the ways each divides in two, into information figures per
 * subset and for all subsets merged. For each clade newClade comes first, then conditionalClade
 * for each division, then finalizeClade. They share arrays indexed by subset, with the merged
 * value at _nsubsets, and these hold one clade at a time. A walk in parts gives each part a
 * partRecord, whose logged terms addTerms later puts into the main record's totals.
 */
#include "summary/clade_record.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>

#include "summary/subset_figures.hpp"
#include "util/append_format.hpp"
#include "util/math.hpp"

namespace qesta {

namespace {

// lgamma_r: lgamma's value without its write to a global (the walk runs on several threads).
double lnFactorial(unsigned m) {
    int sign = 0;
    // m! is Gamma(m + 1), positive here, so the sign is not needed.
    return m >= 2 ? lgamma_r(m + 1.0, &sign) : 0.0;
}

}  // namespace

void assignSplit(Split& split, const SplitWords& words, unsigned ntax) {
    split.resize(ntax);
    assert(split.words().size() == words.nwords);
    split.setBits(words.words);
}

double lnRootedTopologies(unsigned k) {
    // One topology for k < 3; the return also keeps 2k - 3 and k - 2 from wrapping below zero.
    if (k < 3)
        return 0.0;
    // (2k-3)!! as (2k-3)! / (2^(k-2) (k-2)!): for k = 4, 120 / (4 * 2) = 15.
    return (k - 2.0) * -kLn2 + lnFactorial(2 * k - 3) - lnFactorial(k - 2);
}

unsigned SplitWords::countOnBits() const {
    unsigned n = 0;
    for (unsigned w = 0; w < nwords; ++w)
        n += static_cast<unsigned>(__builtin_popcountll(words[w]));
    return n;
}

bool SplitWords::operator==(const Split& split) const {
    assert(split.words().size() >= nwords);
    return std::equal(words, words + nwords, split.words().begin());
}

// Both vectors are kept by reference, so they must outlive this record and the parts made from it.
QestaData::QestaData(const std::vector<unsigned>& tree_counts, const std::vector<std::string>& tree_file_names,
                     unsigned ingroup, int outgroup)
    : _tree_counts(tree_counts),
      _tree_file_names(tree_file_names),
      _nsubsets(static_cast<unsigned>(tree_counts.size())),
      _total_trees(0),
      _ingroup(ingroup),
      _total_entropy(lnRootedTopologies(ingroup)),
      _outgroup(outgroup),
      _clade_H(_nsubsets + 1, 0.0),
      _clade_Hp(_nsubsets + 1, 0.0),
      _clade_count(_nsubsets + 1, 0.0),
      _clade_prob(_nsubsets + 1, 0.0),
      _I(_nsubsets + 1, 0.0),
      _Ipct(_nsubsets + 1, 0.0),
      _total_I(_nsubsets + 1, 0.0),
      _unique(_nsubsets + 1, 0.0),
      _coverage(_nsubsets + 1, 0.0) {
    for (unsigned i = 0; i < _nsubsets; ++i) {
        _total_trees += tree_counts[i];
        if (tree_counts[i] == 0)
            _empty.push_back(i);
    }
}

double QestaData::lnTopologies(unsigned k) {
    while (_ln_topologies.size() <= k)
        _ln_topologies.push_back(lnRootedTopologies(static_cast<unsigned>(_ln_topologies.size())));
    return _ln_topologies[k];
}

void QestaData::newClade(const KeyView& v, const SubsetCountList& counts) {
    assert(v.size() == 1);
    // Clearing just the subsets worked last time is enough, since the others still hold 0; it must
    // come before _worked is rebuilt.
    for (unsigned i : _worked) {  // the previous clade's
        _clade_Hp[i] = _clade_H[i] = _clade_count[i] = 0.0;
        _clade_prob[i] = _I[i] = _Ipct[i] = 0.0;
    }
    assignSplit(_clade, v[0], v.ntax);
    _clade_size = v[0].countOnBits();
    const double prior = lnTopologies(_clade_size);
    double total = 0.0;
    _holding.clear();
    for (const auto& [i, count] : counts) {
        _clade_count[i] = count;
        total += count;
        _holding.push_back(i);
    }
    _worked.clear();
    // Both lists ascend, _holding because counts does. They share no subset, as one without trees
    // has no count, so none is worked twice.
    std::merge(_holding.begin(), _holding.end(), _empty.begin(), _empty.end(), std::back_inserter(_worked));
    for (unsigned i : _worked)
        _clade_Hp[i] = prior;
    _clade_Hp[_nsubsets] = prior;
    _clade_H[_nsubsets] = 0.0;
    _clade_count[_nsubsets] = total;
}

// Takes one division of the clade set by newClade. _clade_H gathers the entropy of the divisions;
// _clade_Hp starts at the prior and loses the mean ln topologies of the children. For 3 taxa
// divided in two ways at p = 0.5 each, Hp stays ln 3 = 1.099 (children of 1 and 2 taxa give t =
// 0), H becomes ln 2 = 0.693, and their difference is 0.405.
void QestaData::conditionalClade(const KeyView& v, const SubsetCountList& counts) {
    assert(v.size() == 3);
    assert(v[0] == _clade);
    // The children make up the clade: the larger's taxa are the others.
    const unsigned smaller = v[1].countOnBits();
    const double t = lnTopologies(smaller) + lnTopologies(_clade_size - smaller);
    double total = 0.0;
    for (const auto& [i, count] : counts) {
        total += count;
        // Needs the clade's own count in subset i from newClade, and a nonzero count here, as
        // log(0) would make the term NaN.
        double p = count / _clade_count[i];
        _clade_H[i] -= p * std::log(p);
        _clade_Hp[i] -= p * t;
    }
    double p = total / _clade_count[_nsubsets];
    _clade_H[_nsubsets] -= p * std::log(p);
    _clade_Hp[_nsubsets] -= p * t;
}

void QestaData::finishSubset(unsigned i, unsigned trees) {
    _clade_prob[i] = _clade_count[i] / trees;
    _I[i] = (_clade_Hp[i] - _clade_H[i]) * _clade_prob[i];
    if (_log_terms)
        _I_terms.emplace_back(i, _I[i]);
    else
        _total_I[i] += _I[i];
    _Ipct[i] = _I[i] * 100.0 / _total_entropy;
}

CladeInfo QestaData::finalizeClade(std::string& details, SplitView split) {
    assert(split == _clade.view());
    double sum = 0.0;
    for (unsigned i : _worked) {
        finishSubset(i, _tree_counts[i]);
        sum += _I[i];
    }
    finishSubset(_nsubsets, _total_trees);
    if (_subset_figures)
        _subset_figures->add(split, _clade_prob, _I);
    // Mean information of the subsets less the merged one. Subsets left out of _worked add 0 to
    // the sum but still count in the divisor: 0.4 and 0.2 against a merged 0.25 give D = 0.05.
    const double D = sum / _nsubsets - _I[_nsubsets];
    if (_save_details)
        saveDetailedInfoForClade(details, D);
    if (_log_terms)
        _D_terms.push_back(D);
    else
        _total_D += D;
    return {split, _Ipct[_nsubsets], D, _clade_prob[_nsubsets]};
}

// _subset_figures is not passed on: it stays null in the part until set there.
QestaData QestaData::partRecord() const {
    QestaData part(_tree_counts, _tree_file_names, _ingroup, _outgroup);
    part._save_details = _save_details;
    part._log_terms = true;
    return part;
}

// Floating-point sums depend on their order, so parts must be added in the order of the walk to
// give the same totals. The terms are cleared afterwards, so that a second call adds nothing
// twice.
void QestaData::addTerms(QestaData& part) {
    for (const auto& [i, I] : part._I_terms)
        _total_I[i] += I;
    for (double D : part._D_terms)
        _total_D += D;
    part._I_terms.clear();
    part._D_terms.clear();
}

void QestaData::saveDetailedInfoForClade(std::string& details, double D) {
    assert(!_tree_file_names.empty() && !_tree_counts.empty() && !_clade_Hp.empty() && !_clade_H.empty() &&
           !_clade_prob.empty() && !_I.empty() && !_Ipct.empty());
    const unsigned n = _nsubsets;
    if (_I[n] > 0.0) {
        appendFormat(details, "\nClade %s\n", _clade.createPatternRepresentation().c_str());
        appendFormat(details, "%20s %12s %12s %12s %12s %12s %12s\n", "treefile", "trees", "KL", "p*", "I", "Ipct",
                     "D");
    }
    // Goes through _holding, not _worked, so subsets without trees get no row.
    for (unsigned i : _holding) {
        if (_I[i] > 0.0)
            appendFormat(details, "%20s %12u %12.5f %12.5f %12.5f %12.5f %12s\n", _tree_file_names[i].c_str(),
                         _tree_counts[i], _clade_Hp[i] - _clade_H[i], _clade_prob[i], _I[i], _Ipct[i], "---");
    }
    if (_I[n] > 0.0)
        appendFormat(details, "%20s %12u %12.5f %12.5f %12.5f %12.5f %12.5f\n", "merged", _total_trees,
                     _clade_Hp[n] - _clade_H[n], _clade_prob[n], _I[n], _Ipct[n], D);
}

}  // namespace qesta
