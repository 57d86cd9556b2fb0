#include "count/subset_topologies.hpp"

#include <utility>

namespace qesta {

void SubsetTopologies::adopt(SubsetTopologies&& other, const Ids& ours, Renumbered& renumbered) {
    if (!other._own.empty())
        _adopted.push_back({std::move(other._own), ours});
    for (Adopted& adopted : other._adopted) {
        Ids& here = renumbered[adopted.ids];
        if (!here) {
            auto ids = std::make_shared<std::vector<Id>>(*adopted.ids);
            for (Id& id : *ids)
                id = (*ours)[id];
            here = std::move(ids);
        }
        _adopted.push_back({std::move(adopted.table), here});
    }
    other._adopted.clear();
}

size_t SubsetTopologies::size() const {
    size_t n = _own.size();
    for (const Adopted& adopted : _adopted)
        n += adopted.table.size();
    return n;
}

size_t SubsetTopologies::bytes() const {
    size_t n = _own.bytes();
    for (const Adopted& adopted : _adopted)
        n += adopted.table.bytes();
    return n;
}

}  // namespace qesta
