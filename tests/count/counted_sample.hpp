#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "count/tree_counter.hpp"
#include "nexus/taxon_table.hpp"
#include "nexus/tree_file_reader.hpp"
#include "nexus/tree_file_stream.hpp"
#include "test_util.hpp"

namespace qesta::test {

// Tree descriptions of one subset each, written as the tree statements of NEXUS tree
// files over taxa t1..tn and counted as a run counts its tree files.
struct CountedSample {
    std::vector<std::string> file_names;
    std::vector<unsigned> tree_counts;
    TaxonTable taxa;
    bool rooted;
    unsigned outgroup;
    std::optional<TreeCounter> counter;

    CountedSample(const std::vector<std::vector<std::string>>& subsets, bool rooted_trees, unsigned outgroup_taxon,
                  unsigned ntax)
        : rooted(rooted_trees),
          outgroup(outgroup_taxon) {
        const unsigned n = static_cast<unsigned>(subsets.size());
        for (unsigned i = 0; i < n; ++i) {
            file_names.push_back("file" + std::to_string(i + 1) + ".t");
            const std::string text = nexusTreeFile(ntax, subsets[i]);
            TreeFileStream stream = TreeFileStream::ofText(text);
            TreeFileReader file(stream, file_names.back(), taxa);
            if (!counter)
                counter.emplace(ntax, n, rootAt());
            tree_counts.push_back(counter->countFile(file, 0, i));
        }
    }

    int rootAt() const { return rooted ? 0 : static_cast<int>(outgroup); }
    const CCDMap& ccdmap() const { return counter->ccdmap(); }
    // The counter's topology tables, taken from it on the first call.
    std::vector<SubsetTopologies>& topologies() {
        if (!_topologies)
            _topologies = counter->takeTopologies();
        return *_topologies;
    }

private:
    std::optional<std::vector<SubsetTopologies>> _topologies;
};

// Words of a set of taxa given by their numbers (taxon t is bit t - 1).
inline std::vector<uint64_t> taxonWords(std::initializer_list<unsigned> taxa, unsigned nwords = 1) {
    std::vector<uint64_t> words(nwords, 0);
    for (unsigned t : taxa)
        words[(t - 1) / 64] |= uint64_t(1) << ((t - 1) % 64);
    return words;
}

// A clade key (one set) or conditional-clade key (parent, smaller child, larger child) as its words.
inline std::vector<uint64_t> keyWords(std::initializer_list<std::initializer_list<unsigned>> sets,
                                      unsigned nwords = 1) {
    std::vector<uint64_t> key;
    for (auto set : sets) {
        std::vector<uint64_t> w = taxonWords(set, nwords);
        key.insert(key.end(), w.begin(), w.end());
    }
    return key;
}

// Every topology of a table (TopologyTable or SubsetTopologies) with its count, in order of first addition.
template <class Table>
std::vector<std::pair<TopologyKey, unsigned>> contents(const Table& table) {
    std::vector<std::pair<TopologyKey, unsigned>> all;
    table.forEach([&](const TopologyKey& ids, unsigned count) { all.emplace_back(ids, count); });
    return all;
}

// The words of every split of a key, as it was counted.
inline std::vector<uint64_t> keyOf(const CCDMap& ccdmap, CCDMap::Id id) {
    const unsigned nwords = ccdmap.nwords();
    std::vector<uint64_t> key(ccdmap.words(id), ccdmap.words(id) + nwords);
    std::vector<uint64_t> room(nwords);
    for (unsigned k = 0; k < 2 && ccdmap.nsplits(id) == 3; ++k) {
        const uint64_t* child = ccdmap.child(id, k, room.data());
        key.insert(key.end(), child, child + nwords);
    }
    return key;
}

// Conditional-clade keys of a topology, recovered from its ids.
inline std::set<std::vector<uint64_t>> topologyKeys(const CCDMap& ccdmap, const TopologyKey& key) {
    std::set<std::vector<uint64_t>> keys;
    for (CCDMap::Id id : key)
        keys.insert(keyOf(ccdmap, id));
    return keys;
}

// Every topology of a table as the set of its conditional-clade keys, with its count:
// the same whatever order the trees were counted in, and however many tables hold it.
template <class Table>
std::map<std::set<std::vector<uint64_t>>, unsigned> topologyCounts(const CCDMap& ccdmap, const Table& table) {
    std::map<std::set<std::vector<uint64_t>>, unsigned> counts;
    table.forEach([&](const TopologyKey& key, unsigned count) { counts[topologyKeys(ccdmap, key)] += count; });
    return counts;
}

struct KeyCounts {
    std::vector<uint64_t> key;
    std::vector<double> counts;
    bool operator==(const KeyCounts& o) const { return key == o.key && counts == o.counts; }
};

// Every key of the map with its counts, in key order.
inline std::vector<KeyCounts> dump(const CCDMap& ccdmap) {
    std::vector<KeyCounts> all;
    for (CCDMap::Id id : ccdmap.sortedIds()) {
        std::vector<double> counts(ccdmap.nsubsets(), 0.0);
        ccdmap.forEachCount(id, [&](unsigned subset, uint32_t count) { counts[subset] = count; });
        all.push_back({keyOf(ccdmap, id), counts});
    }
    return all;
}

}  // namespace qesta::test
