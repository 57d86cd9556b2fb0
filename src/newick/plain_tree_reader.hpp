#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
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

    // A child of an inner node: a leaf, as its taxon's index (below ntax), or
    // the inner node read i-th, as ntax + i.
    using Child = uint32_t;
    // An inner node of the description. Rooted at the outgroup, a node above it
    // turns over: its clade is all but a, its child that holds the outgroup, and
    // its children are b and the rest of the tree. Any other node's clade is
    // the union of a and b; so is the outermost node's in an unrooted tree, a
    // and b being its children other than the one that holds the outgroup.
    struct Inner {
        Child a;
        Child b;
        bool turned;
        bool large;  // whether the node's clade holds three or more taxa
    };

    // After a read: the tree's inner nodes, children before parents.
    size_t size() const { return _ninner; }
    const Inner& inner(size_t i) const { return _inner[i]; }
    bool isLeaf(Child c) const { return c < _ntax; }
    // The split of leaf c (nwords words), in a table of every leaf's.
    const uint64_t* leafSplit(Child c) const { return &_leaf_splits[size_t(c) * _nwords]; }
    bool isLarge(size_t i) const { return _inner[i].large; }

    // Splits of this many words or fewer are keyed as they are read.
    static constexpr unsigned kWidestKeyed = 2;
    // After a read of splits of kWidestKeyed words or fewer: every node's key
    // (as key() writes it), node i's at keys() + 3 * nwords * i.
    const uint64_t* keys() const { return _keys.data(); }

    // Writes the node's key as counting keys it (3 * nwords words): its
    // clade, its smaller and its larger child's clade; clades of an unrooted
    // tree are the sides away from the outgroup. split_of(c) gives the words
    // of child c's split: a leaf's, or an inner node's clade (of a node that
    // does not turn over). Turned-over nodes are keyed in order: each builds
    // on the one below it.
    template <class SplitOf>
    void key(size_t i, SplitOf split_of, uint64_t* key) {
        const Inner& node = _inner[i];
        const uint64_t* b = split_of(node.b);
        if (node.turned)
            return keyTurned(isLeaf(node.a) ? split_of(node.a) : nullptr, b, key);
        const uint64_t* a = split_of(node.a);
        for (unsigned w = 0; w < _nwords; ++w)
            key[w] = a[w] | b[w];
        writeChildren<0>(a, b, key);
    }

private:
    // One read and its state; NW: nwords when keyed as read, else 0.
    template <unsigned NW>
    class Pass;

    template <unsigned NW>
    unsigned width() const {
        return NW != 0 ? NW : _nwords;
    }
    // Which of two children's splits is the smaller is a coin toss: one and
    // two words are compared and put in order without a branch.
    template <unsigned NW>
    bool lessThan(const uint64_t* a, const uint64_t* b) const {
        if (NW == 2) {
#if defined(__SIZEOF_INT128__)
            __extension__ typedef unsigned __int128 Wide;  // the first word high: a compare and a borrow
            return (Wide(a[0]) << 64 | a[1]) < (Wide(b[0]) << 64 | b[1]);
#else
            return (a[0] < b[0]) | ((a[0] == b[0]) & (a[1] < b[1]));
#endif
        }
        return std::lexicographical_compare(a, a + width<NW>(), b, b + width<NW>());
    }
    // The smaller child first.
    template <unsigned NW>
    void writeChildren(const uint64_t* a, const uint64_t* b, uint64_t* key) const {
        const unsigned nw = width<NW>();
        const uint64_t swap = -uint64_t(lessThan<NW>(b, a));
        for (unsigned w = 0; w < nw; ++w) {
            const uint64_t differ = (a[w] ^ b[w]) & swap;
            key[nw + w] = a[w] ^ differ;
            key[2 * nw + w] = b[w] ^ differ;
        }
    }
    // outgroup: the outgroup's split when it is a child of the node.
    void keyTurned(const uint64_t* outgroup, const uint64_t* b, uint64_t* key);
    // Keys a node from its children's taxa as read, a holding the outgroup
    // if it turns over, and writes its taxa as read (a's and b's) to joined.
    template <unsigned NW>
    void keyAsRead(const uint64_t* a, const uint64_t* b, bool turned, uint64_t* key, uint64_t* joined) const;

    unsigned _ntax;
    unsigned _nwords;
    int _root_at;
    MarkWindows _mark_windows;
    std::vector<uint64_t> _seen;         // taxa read so far
    std::vector<uint64_t> _all;          // every taxon
    std::vector<uint64_t> _leaf_splits;  // by taxon, its split
    std::vector<unsigned> _numbers;      // leaf numbers that are taxon numbers: each to itself
    std::vector<uint64_t> _below;        // the taxa of the last turned-over node keyed, as read
    std::vector<uint64_t> _rest;         // room for a turned-over node's second child
    std::vector<Child> _subtrees;        // the subtrees read and not yet joined, last read last (Pass)
    std::vector<uint64_t> _splits;       // by subtree on that stack, its taxa (when keyed as read)
    std::vector<size_t> _opened;         // for each open inner node, the subtrees before its first child
    std::vector<Inner> _inner;
    size_t _ninner = 0;
    std::vector<uint64_t> _keys;   // by inner node, its key as read (keys())
    std::vector<uint64_t> _nodes;  // node marks of the description read (newick_marks.hpp)
};

}  // namespace qesta
