#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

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
    struct Frame {
        uint32_t node;
        uint32_t nchildren;
        uint32_t child[3];
    };

    uint64_t* words(uint32_t node) { return &_words[size_t(node) * _nwords]; }
    bool step(const char* text, size_t last, size_t next, const std::vector<unsigned>* renumber);
    bool readLeaf(const char* label, size_t length, const std::vector<unsigned>* renumber);
    bool newNode(uint32_t& node);
    bool openNode();
    bool addChild(uint32_t node);
    bool closeNode(uint32_t& node);
    bool keyOuterNode(const Frame& f);
    void keyInnerNode(const Frame& f);
    void addKey(const uint64_t* parent, const uint64_t* a, const uint64_t* b, bool large);
    const uint64_t* complement(const uint64_t* split, unsigned k);
    bool hasOutgroup(uint32_t node) const;

    unsigned _ntax;
    unsigned _nwords;
    int _root_at;
    unsigned _leaves = 0;
    uint32_t _nodes_used = 0;
    size_t _nkeys = 0;
    std::vector<uint64_t> _words;  // split of every node taken, node by node
    std::vector<uint8_t> _is_leaf;  // node -> whether a leaf
    std::vector<uint64_t> _seen;   // taxa read so far
    std::vector<uint64_t> _all;    // every taxon
    std::vector<uint64_t> _complements;  // two splits' room for complement()
    std::vector<Frame> _open;  // inner nodes not yet closed, outermost first: _depth of them
    size_t _depth = 0;
    std::vector<uint64_t> _keys;
    std::vector<uint8_t> _large;
};

}  // namespace qesta
