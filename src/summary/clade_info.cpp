#include "summary/clade_info.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

#include "util/parallel.hpp"

namespace qesta {

namespace {

// A key that sorts ascending as the figures go largest first: equal for 0 and -0 and
// for every NaN, NaN after every number.
uint64_t largerFirstKey(double figure) {
    if (std::isnan(figure))
        return std::numeric_limits<uint64_t>::max();
    if (figure == 0.0)
        figure = 0.0;
    uint64_t bits;
    std::memcpy(&bits, &figure, sizeof bits);
    const uint64_t sign = uint64_t(1) << 63;
    const uint64_t ascending = bits & sign ? ~bits : bits | sign;
    return ~ascending;
}

}  // namespace

void sortCladeInfo(CladeInfoList& list, double CladeInfo::*figure, unsigned threads) {
    auto before = [figure](const CladeInfo& a, const CladeInfo& b) {
        return largerFirstKey(a.*figure) < largerFirstKey(b.*figure);
    };
    if (!std::is_sorted(list.begin(), list.end(), before))
        moveToOrder(list, sortedPlaces(list, listPlaces(list), figure, threads));
}

std::vector<uint32_t> listPlaces(const CladeInfoList& list) {
    std::vector<uint32_t> places(list.size());
    std::iota(places.begin(), places.end(), uint32_t(0));
    return places;
}

std::vector<uint32_t> sortedPlaces(const CladeInfoList& list, const std::vector<uint32_t>& places,
                                   double CladeInfo::*figure, unsigned threads) {
    // Keys and ranks in places sort faster than the places looking up their records.
    struct Ranked {
        uint64_t key;
        uint32_t rank;
    };
    std::vector<Ranked> order;
    order.reserve(places.size());
    for (uint32_t place : places)
        order.push_back({largerFirstKey(list[place].*figure), static_cast<uint32_t>(order.size())});
    parallelSort(
        order, [](const Ranked& a, const Ranked& b) { return a.key < b.key || (a.key == b.key && a.rank < b.rank); },
        threads);
    std::vector<uint32_t> sorted;
    sorted.reserve(places.size());
    for (const Ranked& entry : order)
        sorted.push_back(places[entry.rank]);
    return sorted;
}

void moveToOrder(CladeInfoList& list, const std::vector<uint32_t>& places) {
    CladeInfoList sorted;
    sorted.reserve(list.size());
    for (uint32_t place : places)
        sorted.push_back(std::move(list[place]));
    list = std::move(sorted);
}

}  // namespace qesta
