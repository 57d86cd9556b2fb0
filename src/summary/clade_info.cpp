#include "summary/clade_info.hpp"

#include <algorithm>
#include <cmath>

namespace qesta {

namespace {

// Strict descending order on one value; NaN after every number.
bool largerFirst(double a, double b) { return a > b || (std::isnan(b) && !std::isnan(a)); }

}  // namespace

void sortCladeInfo(CladeInfoList& list, double CladeInfo::*figure) {
    std::stable_sort(list.begin(), list.end(),
                     [figure](const CladeInfo& a, const CladeInfo& b) { return largerFirst(a.*figure, b.*figure); });
}

}  // namespace qesta
