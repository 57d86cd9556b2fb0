/*
 * Merging moves topology tables over with their records unchanged and rewrites only the id vectors
 * beside them, through which forEachIn later translates the records that blocks() has cut into
 * runs.
 */
#include "count/subset_topologies.hpp"

#include <algorithm>
#include <utility>

namespace qesta {

void SubsetTopologies::adopt(SubsetTopologies&& other, const Ids& ours, Renumbered& renumbered) {
    if (!other._own.empty())
        _adopted.push_back({std::move(other._own), ours});
    for (Adopted& adopted : other._adopted) {
        // Tables sharing one id vector, in this subset or others of the merge, share its
        // translation too, so it is made once.
        Ids& here = renumbered[adopted.ids];
        if (!here) {
            auto ids = std::make_shared<std::vector<Id>>(*adopted.ids);
            // Chains the two numberings: if the table's id 3 was 5 in other and ours[5] is 9, 3
            // now maps to 9.
            for (Id& id : *ids)
                id = (*ours)[id];
            here = std::move(ids);
        }
        _adopted.push_back({std::move(adopted.table), here});
    }
    other._adopted.clear();
}

std::vector<SubsetTopologies::Block> SubsetTopologies::blocks(size_t every) const {
    std::vector<Block> blocks;
    auto add = [&](const TopologyTable& table, size_t index) {
        const std::vector<TopologyTable::Place> bounds = table.blockBounds(every);
        // The last block takes the remainder: 10 records with every 4 give 4, 4 and 2.
        for (size_t b = 0; b + 1 < bounds.size(); ++b)
            blocks.push_back({index, bounds[b], bounds[b + 1], std::min(every, table.size() - b * every)});
    };
    add(_own, 0);
    for (size_t k = 0; k < _adopted.size(); ++k)
        add(_adopted[k].table, k + 1);
    return blocks;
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
