#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "count/ccdmap.hpp"
#include "count/topology_table.hpp"

namespace qesta {

// The topologies of one subset as counting leaves them: a table of the counter's own
// and the tables of the counters merged into it, which keep the ids of those counters'
// maps, each with the id here of every id there. A merge thus takes over tables whole
// instead of adding their topologies one by one. A topology counted by several
// counters is in several tables: its number of trees is the sum.
class SubsetTopologies {
public:
    using Id = CCDMap::Id;
    using Ids = std::shared_ptr<const std::vector<Id>>;
    // Ids already renumbered in one merge, by their old numbering: shared by the subsets.
    using Renumbered = std::map<Ids, Ids>;

    // Sorts ids ascending, then adds count to the count of that topology in the own table
    // (TopologyTable::add).
    void add(std::vector<Id>& ids, unsigned count = 1, std::optional<Id> max = std::nullopt) {
        _own.add(ids, count, max);
    }
    // Takes over other's tables; ours[id] is the id here of other's id.
    void adopt(SubsetTopologies&& other, const Ids& ours, Renumbered& renumbered);

    // Topologies of all tables, one for each table that holds it.
    size_t size() const;
    bool empty() const { return size() == 0; }
    // Bytes held by the tables (TopologyTable::bytes).
    size_t bytes() const;

    // A run of records of one table (0 the own table, k the k-th adopted one),
    // between two places in its arena.
    struct Block {
        size_t table;
        TopologyTable::Place begin;
        TopologyTable::Place end;
        size_t size;  // records
    };
    // The tables' records in blocks of up to every records, the own table's first.
    std::vector<Block> blocks(size_t every) const;
    // Calls visit(ids, count) for every topology of the block, in order of first
    // addition: ids of the counter's map, ascending in the own table, in no order
    // in the others.
    template <class Visit>
    void forEachIn(const Block& block, Visit visit) const {
        if (block.table == 0)
            return _own.forEachIn(block.begin, block.end, visit);
        const Adopted& adopted = _adopted[block.table - 1];
        std::vector<Id> here;
        adopted.table.forEachIn(block.begin, block.end, [&](const std::vector<Id>& ids, unsigned count) {
            here.clear();
            for (Id id : ids)
                here.push_back((*adopted.ids)[id]);
            visit(static_cast<const std::vector<Id>&>(here), count);
        });
    }
    // The same for every topology of every table, the own table's first.
    template <class Visit>
    void forEach(Visit visit) const {
        for (const Block& block : blocks(SIZE_MAX))
            forEachIn(block, visit);
    }

private:
    struct Adopted {
        TopologyTable table;
        Ids ids;  // by the table's id, the id here
    };

    TopologyTable _own;
    std::vector<Adopted> _adopted;
};

}  // namespace qesta
