#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "qesta.hpp"

namespace qesta::test {

// Tree descriptions of one subset each, counted as processTrees counts a run's tree files.
struct CountedSample {
    Qesta qesta{"unused", "1.0.0"};
    CCDMap ccdmap;

    CountedSample(const std::vector<std::vector<std::string>>& subsets, bool rooted, unsigned outgroup, unsigned ntax) {
        qesta._rooted = rooted;
        qesta._outgroup = outgroup;
        for (unsigned t = 1; t <= ntax; ++t)
            qesta._taxon_number_map["t" + std::to_string(t)] = t;
        const unsigned n = static_cast<unsigned>(subsets.size());
        qesta.resetTopologies(n);
        auto tm = std::make_shared<TreeManip<Node>>();
        for (unsigned i = 0; i < n; ++i) {
            qesta._tree_file_names.push_back("file" + std::to_string(i + 1) + ".t");
            qesta._tree_counts.push_back(static_cast<unsigned>(subsets[i].size()));
            qesta._newicks = subsets[i];
            qesta.processTrees(tm, ccdmap, i, n);
        }
    }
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

// Every topology of a table with its count, in order of first addition.
inline std::vector<std::pair<TopologyKey, unsigned>> contents(const TopologyTable& table) {
    std::vector<std::pair<TopologyKey, unsigned>> all;
    table.forEach([&](const TopologyKey& ids, unsigned count) { all.emplace_back(ids, count); });
    return all;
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
        const uint64_t* w = ccdmap.words(id);
        const double* c = ccdmap.counts(id);
        all.push_back({{w, w + ccdmap.nsplits(id) * ccdmap.nwords()}, {c, c + ccdmap.nsubsets()}});
    }
    return all;
}

}  // namespace qesta::test
