#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "count/ccdmap.hpp"
#include "count/child_pair_cache.hpp"
#include "count/subset_topologies.hpp"
#include "newick/plain_tree_reader.hpp"
#include "nexus/taxon_table.hpp"
#include "nexus/tree_file_reader.hpp"
#include "tree/tree.hpp"
#include "tree/tree_manip.hpp"

namespace qesta {

// A topology as counting collects it: the ids of its conditional clades (SubsetTopologies).
using TopologyKey = std::vector<CCDMap::Id>;

// The counting engine: the counts, subset by subset, of every clade, conditional
// clade and topology of the trees it is given. A counter holds all its state, so
// that several can count side by side (one per thread) and be merged.
class TreeCounter {
public:
    // Trees over ntax taxa in nsubsets subsets, rooted as root_at says (0: rooted
    // trees, else rooted at the outgroup's taxon number).
    TreeCounter(unsigned ntax, unsigned nsubsets, int root_at);

    // Counts the trees of a tree file after its skipped statements into subset;
    // returns the number counted.
    unsigned countFile(TreeFileReader& file, const BurnIn& skip, unsigned subset);
    // Counts the tree of one tree statement (numbered as numbering says) into subset.
    void countStatement(std::string_view statement, const FileNumbering& numbering, unsigned subset,
                        const std::string& file_name);
    // Adds the counts of a counter of the same taxa and rooting: its subset s to subset
    // first + s of this one. Its topology tables are taken over.
    void merge(TreeCounter&& other, unsigned first = 0);
    // The counts of counters of the same taxa, rooting and subsets added up, on up to
    // threads threads; their topology tables are taken over.
    static TreeCounter addUp(std::vector<TreeCounter>&& counters, unsigned threads);

    unsigned ntax() const { return _ntax; }
    const CCDMap& ccdmap() const { return _ccdmap; }
    // Hands over the topologies, one entry per subset; the counter keeps empty ones.
    std::vector<SubsetTopologies> takeTopologies();

private:
    void countPlainTree(unsigned subset);
    CCDMap::Id countPlainNode(size_t i, unsigned subset);
    CCDMap::Id countKeyedNode(size_t i, unsigned subset);
    void countPlainKeys(unsigned subset);
    // The clade of inner node i of the tree read plain.
    CCDMap::Id plainClade(size_t i) const { return _cache_children[_ntax + i] - _ntax; }
    void setPlainClade(size_t i, CCDMap::Id clade) {
        assert(clade < UINT32_MAX - _ntax);
        _cache_children[_ntax + i] = _ntax + clade;
    }
    void countBuiltTree(const std::string& description, unsigned subset, const std::string& file_name);
    bool looksUnrooted(const Node& nd) const;
    void countTopology(unsigned subset);
    // Takes over other's topology tables, ours[id] the id here of its id, its subset s as subset first + s.
    void adopt(TreeCounter&& other, const SubsetTopologies::Ids& ours, unsigned first = 0);

    unsigned _ntax;
    int _root_at;
    uint64_t _trees = 0;  // trees counted
    CCDMap _ccdmap;
    std::vector<SubsetTopologies> _topologies;
    PlainTreeReader _plain;
    ChildPairCache _pairs;
    DescriptionStandardizer _standardizer;
    TreeManip<Node> _tm;
    // Scratch, reused from tree to tree.
    TopologyKey _topology_key;
    std::vector<CCDMap::Id> _ccd_ids;
    // By child of the tree read plain, its child in _pairs: a leaf's is itself, found
    // without a branch on which it is (a coin toss); inner node i's is at ntax + i.
    std::vector<ChildPairCache::Child> _cache_children;
    std::vector<uint64_t> _key_words;
};

}  // namespace qesta
