#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "count/ccdmap.hpp"
#include "util/hash_mix.hpp"

namespace qesta {

// The conditional clades met, found by their two children, which decide them:
// a node whose clade is the union of its children needs no key to be counted.
// Open addressing by linear probing, at most half full, behind each child's
// last pair found: in trees that share most clades a child mostly has the
// sibling it had before, found there with neither hash nor probe.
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
    // The pair's entry if it was met, else an empty one.
    Entry find(uint64_t pair) {
        const Child first = static_cast<Child>(pair >> 32);
        const Child second = static_cast<Child>(pair);
        if (first >= _last.size())
            _last.resize(std::max<size_t>(2 * _last.size(), first + 1), Last{0, 0, 0});
        Last& last = _last[first];
        if (last.sibling == second)
            return Entry{pair, last.conditional, last.clade};
        const Entry& entry = slot(pair);
        if (entry.pair == pair)
            last = Last{second, entry.conditional, entry.clade};
        return entry;
    }
    // Adds a pair not met before.
    void add(uint64_t pair, CCDMap::Id conditional, CCDMap::Id clade);

private:
    static constexpr size_t kInitialSlots = 64;  // a counter per file of thousands must stay small

    // The pair's entry, or the empty one to fill it in.
    Entry& slot(uint64_t pair) {
        assert(pair != 0);
        const size_t mask = _slots.size() - 1;
        size_t i = finalMix(pair) & mask;
        while (_slots[i].pair != pair && _slots[i].pair != 0)
            i = (i + 1) & mask;
        return _slots[i];
    }
    void grow();

    struct Last {
        Child sibling;  // 0: none (a pair's second child is the larger)
        CCDMap::Id conditional;
        CCDMap::Id clade;
    };

    std::vector<Entry> _slots;
    std::vector<Last> _last;  // by first child, its last pair found
    size_t _size = 0;
};

}  // namespace qesta
