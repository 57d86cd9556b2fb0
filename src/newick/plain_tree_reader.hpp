#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "newick/newick_marks.hpp"

namespace qesta {

// Reads the conditional clades of a tree straight from a plain description,
// without building the tree: one pass, no allocation once warmed up. Plain
// means a binary tree written with '(' ')' ',', leaf numbers, edge lengths
// and number-like inner-node labels only, with no blanks, quotes or comments,
// nothing after the last ')', and every taxon once. read() declines anything
// else, and the caller takes the general way (TreeManip), which reads every
// plain description to the same clades.
class PlainTreeReader {
public:
    // ntax taxa, split words of nwords words; root_at as the tree builders take
    // it (0: rooted, else the outgroup's taxon number).
    PlainTreeReader(unsigned ntax, unsigned nwords, int root_at);

    bool fits(unsigned ntax, int root_at) const { return ntax == _ntax && root_at == _root_at; }

    // renumber maps the description's leaf numbers to taxon numbers (0: not
    // defined); null when they are taxon numbers already. False: not plain.
    bool read(std::string_view description, const std::vector<unsigned>* renumber);

    // After a read: one key per internal node of the tree rooted as root_at
    // says, as counting keys it: the node's clade, its smaller and its larger
    // child's clade (3 * nwords words); clades of an unrooted tree are the
    // sides away from the outgroup.
    size_t size() const { return _nkeys; }
    const uint64_t* key(size_t i) const { return &_keys[i * 3 * _nwords]; }
    // Whether the node's clade holds three or more taxa.
    bool isLarge(size_t i) const { return _large[i] != 0; }

private:
    // One read and its state; NW: the split width when known at
    // compile time, else 0 (_nwords).
    template <unsigned NW>
    class Pass;

    unsigned _ntax;
    unsigned _nwords;
    int _root_at;
    MarkWindows _mark_windows;
    size_t _nkeys = 0;
    std::vector<uint64_t> _seen;         // taxa read so far
    std::vector<uint64_t> _all;          // every taxon
    std::vector<uint64_t> _scratch;      // two splits' room for complements
    std::vector<uint64_t> _subtrees;     // splits of the subtrees read and not yet joined, last read last
    std::vector<uint8_t> _subtree_leaf;  // whether each of them is a leaf
    std::vector<size_t> _opened;         // for each open inner node, the subtrees before its first child
    std::vector<uint64_t> _keys;
    std::vector<uint8_t> _large;
    std::vector<uint64_t> _nodes;  // node marks of the description read (newick_marks.hpp)
};

}  // namespace qesta
