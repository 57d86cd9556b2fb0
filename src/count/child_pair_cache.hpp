#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "count/ccdmap.hpp"
#include "util/hash_mix.hpp"

namespace qesta {

// The conditional clades met, found by their two children, which decide them:
// a node whose clade is the union of its children needs no key to be counted.
// Open addressing by linear probing, at most half full.
class ChildPairCache {
public:
    // A child: a taxon's index (below ntax), or ntax + the id of its clade.
    using Child = uint32_t;
    struct Entry {
        uint64_t pair;  // 0: empty
        CCDMap::Id conditional;
        CCDMap::Id clade;  // the conditional clade's
    };

    ChildPairCache() : _slots(kInitialSlots, Entry{0, 0, 0}) {}

    // Either order of the children gives the one pair; which is smaller is a
    // coin toss, so they are put in order without a branch.
    static uint64_t pairOf(Child a, Child b) {
        const Child swap = (a ^ b) & (Child(0) - Child(b < a));
        return uint64_t(a ^ swap) << 32 | (b ^ swap);
    }
    // The pair's entry, or the empty one to fill it in.
    Entry& slot(uint64_t pair) {
        assert(pair != 0);
        const size_t mask = _slots.size() - 1;
        size_t i = finalMix(pair) & mask;
        while (_slots[i].pair != pair && _slots[i].pair != 0)
            i = (i + 1) & mask;
        return _slots[i];
    }
    // Fills in the empty slot the pair got; no other call may come between.
    void fill(Entry& slot, uint64_t pair, CCDMap::Id conditional, CCDMap::Id clade);

private:
    static constexpr size_t kInitialSlots = 64;  // a counter per file of thousands must stay small

    void grow();

    std::vector<Entry> _slots;
    size_t _size = 0;
};

}  // namespace qesta
