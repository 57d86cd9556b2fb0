#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qesta {

// The nonzero counts of every key, subset by subset. A key's latest subset is kept
// beside it and the earlier ones chained in subset order, so that counting a run's
// files one after another touches one place per key, and memory follows the
// (key, subset) pairs that occur rather than keys times subsets.
class SubsetCounts {
public:
    void clear();
    // A new key, without counts; keys are numbered from 0 in the order they are added.
    void addKey() {
        _latest.push_back({0, 0});
        _earlier_first.push_back(kNone);
        _earlier_last.push_back(kNone);
    }
    // Room for keys keys without moving.
    void reserve(size_t keys) {
        _latest.reserve(keys);
        _earlier_first.reserve(keys);
        _earlier_last.reserve(keys);
    }
    // Adds n to the key's count in subset.
    void add(uint32_t key, unsigned subset, uint32_t n = 1) {
        _packed = false;
        Tally& t = _latest[key];
        if (t.count == 0 || t.subset == subset) {
            t.subset = subset;
            t.count += n;
        } else {
            addToOther(key, subset, n);
        }
    }
    // Lays the counts out side by side with the keys in the given order (every key
    // once), so that reading them in that order reads memory in a row; until a count
    // is added.
    void pack(const std::vector<uint32_t>& order) const;

    // Calls f(subset, count) for every nonzero count of the key, subsets ascending.
    template <class F>
    void forEach(uint32_t key, F f) const {
        if (_packed) {
            for (uint32_t e = _packed_begin[key]; e != _packed_end[key]; ++e)
                f(_packed_counts[e].subset, _packed_counts[e].count);
            return;
        }
        for (uint32_t e = _earlier_first[key]; e != kNone; e = _earlier[e].next)
            f(_earlier[e].subset, _earlier[e].count);
        if (_latest[key].count != 0)
            f(_latest[key].subset, _latest[key].count);
    }

private:
    struct Tally {
        uint32_t subset;
        uint32_t count;  // 0: the key has no counts yet
    };
    struct Earlier {
        uint32_t key;
        uint32_t subset;
        uint32_t count;
        uint32_t next;  // next earlier count of the same key, kNone at the last
    };
    static constexpr uint32_t kNone = UINT32_MAX;

    void addToOther(uint32_t key, unsigned subset, uint32_t n);
    uint32_t newEarlier(uint32_t key, unsigned subset, uint32_t count, uint32_t next);

    std::vector<Tally> _latest;  // key -> its count in the highest subset that has one
    std::vector<uint32_t> _earlier_first;
    std::vector<uint32_t> _earlier_last;
    std::vector<Earlier> _earlier;
    // The same counts laid out by pack().
    mutable bool _packed = false;
    mutable std::vector<Tally> _packed_counts;
    mutable std::vector<uint32_t> _packed_begin;
    mutable std::vector<uint32_t> _packed_end;
};

}  // namespace qesta
