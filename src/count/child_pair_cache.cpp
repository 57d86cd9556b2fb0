/*
 * Inserts new pairs and rehashes them into a doubled table, so that empty slots remain to end each
 * probe.
 */
#include "count/child_pair_cache.hpp"

namespace qesta {

void ChildPairCache::add(uint64_t pair, CCDMap::Id conditional, CCDMap::Id clade) {
    Entry& entry = slot(pair);
    assert(entry.pair == 0);
    entry = Entry{pair, conditional, clade};
    // The 33rd pair in 64 slots makes 128; entry dangles after grow().
    if (2 * ++_size > _slots.size())
        grow();
}

void ChildPairCache::grow() {
    std::vector<Entry> old(2 * _slots.size(), Entry{0, 0, 0});
    // Swapped first, since slot() probes _slots with its new mask.
    old.swap(_slots);
    for (const Entry& entry : old)
        if (entry.pair != 0)
            slot(entry.pair) = entry;
}

}  // namespace qesta
