#include "summary/clade_info.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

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

struct Keyed {
    uint64_t key;
    uint32_t place;
};

// Stable sort by key, a byte at a time from the lowest, skipping the bytes all keys share.
void radixSort(std::vector<Keyed>& entries) {
    constexpr unsigned kBytes = sizeof(uint64_t);
    std::array<std::array<size_t, 256>, kBytes> counts{};
    for (const Keyed& entry : entries)
        for (unsigned b = 0; b < kBytes; ++b)
            ++counts[b][(entry.key >> (8 * b)) & 0xff];
    std::vector<Keyed> sorted(entries.size());
    for (unsigned b = 0; b < kBytes; ++b) {
        std::array<size_t, 256>& next = counts[b];
        if (std::find(next.begin(), next.end(), entries.size()) != next.end())
            continue;
        std::exclusive_scan(next.begin(), next.end(), next.begin(), size_t(0));
        for (const Keyed& entry : entries)
            sorted[next[(entry.key >> (8 * b)) & 0xff]++] = entry;
        entries.swap(sorted);
    }
}

}  // namespace

void sortCladeInfo(CladeInfoList& list, double CladeInfo::*figure) {
    auto before = [figure](const CladeInfo& a, const CladeInfo& b) {
        return largerFirstKey(a.*figure) < largerFirstKey(b.*figure);
    };
    if (!std::is_sorted(list.begin(), list.end(), before))
        moveToOrder(list, sortedPlaces(list, listPlaces(list), figure));
}

std::vector<uint32_t> listPlaces(const CladeInfoList& list) {
    std::vector<uint32_t> places(list.size());
    std::iota(places.begin(), places.end(), uint32_t(0));
    return places;
}

std::vector<uint32_t> sortedPlaces(const CladeInfoList& list, const std::vector<uint32_t>& places,
                                   double CladeInfo::*figure) {
    // The keys are read in list order, then looked up from places in a small array.
    std::vector<uint64_t> keys;
    keys.reserve(list.size());
    for (const CladeInfo& clade : list)
        keys.push_back(largerFirstKey(clade.*figure));
    std::vector<Keyed> order;
    order.reserve(places.size());
    for (uint32_t place : places)
        order.push_back({keys[place], place});
    radixSort(order);
    std::vector<uint32_t> sorted;
    sorted.reserve(places.size());
    for (const Keyed& entry : order)
        sorted.push_back(entry.place);
    return sorted;
}

void moveToOrder(CladeInfoList& list, const std::vector<uint32_t>& places) {
    // Round each cycle of the permutation: place k takes the record at places[k].
    std::vector<bool> done(list.size());
    for (uint32_t start = 0; start < list.size(); ++start) {
        if (done[start])
            continue;
        CladeInfo held = std::move(list[start]);
        uint32_t k = start;
        for (; places[k] != start; k = places[k]) {
            list[k] = std::move(list[places[k]]);
            done[k] = true;
        }
        list[k] = std::move(held);
        done[k] = true;
    }
}

}  // namespace qesta
