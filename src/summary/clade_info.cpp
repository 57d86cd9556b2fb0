#include "summary/clade_info.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "util/parallel.hpp"

namespace qesta {

namespace {

// Strict descending order on one value; NaN after every number.
bool largerFirst(double a, double b) { return a > b || (std::isnan(b) && !std::isnan(a)); }

}  // namespace

void sortCladeInfo(CladeInfoList& list, double CladeInfo::*figure, unsigned threads) {
    auto before = [figure](const CladeInfo& a, const CladeInfo& b) { return largerFirst(a.*figure, b.*figure); };
    if (std::is_sorted(list.begin(), list.end(), before))
        return;
    // The figures and places sort faster than the records; equal figures keep their order.
    std::vector<std::pair<double, uint32_t>> order;
    order.reserve(list.size());
    for (const CladeInfo& clade : list)
        order.emplace_back(clade.*figure, static_cast<uint32_t>(order.size()));
    parallelSort(
        order,
        [](const auto& a, const auto& b) {
            return largerFirst(a.first, b.first) || (!largerFirst(b.first, a.first) && a.second < b.second);
        },
        threads);
    CladeInfoList sorted;
    sorted.reserve(list.size());
    for (const auto& [value, place] : order)
        sorted.push_back(std::move(list[place]));
    list = std::move(sorted);
}

}  // namespace qesta
