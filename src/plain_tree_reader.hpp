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
    // An inner node not yet closed: its children so far, and which of them are
    // leaves (bit k for child k); its split and theirs are in frameWords().
    struct Frame {
        unsigned nchildren;
        unsigned leaves;
    };

    // Words of the open node at depth d: its split, then up to three children's.
    uint64_t* frameWords(size_t d) { return &_frame_words[d * 4 * _nwords]; }
    uint64_t* childWords(size_t d, unsigned k) { return frameWords(d) + (1 + k) * _nwords; }
    bool step(char last, const char* between, size_t length, char next, const std::vector<unsigned>* renumber);
    bool readLeaf(const char* label, size_t length, const std::vector<unsigned>* renumber);
    bool openNode();
    // The slot of a new child of the innermost open node; null when it has three.
    uint64_t* newChild(bool leaf);
    bool closeNode();
    bool keyOuterNode();
    void keyInnerNode();
    void addKey(const uint64_t* parent, const uint64_t* a, const uint64_t* b, bool large);
    const uint64_t* complement(const uint64_t* split, unsigned k);
    bool hasOutgroup(const uint64_t* split) const;

    unsigned _ntax;
    unsigned _nwords;
    int _root_at;
    unsigned _leaves = 0;
    size_t _nkeys = 0;
    std::vector<uint64_t> _seen;         // taxa read so far
    std::vector<uint64_t> _all;          // every taxon
    std::vector<uint64_t> _complements;  // two splits' room for complement()
    std::vector<Frame> _open;            // open inner nodes, outermost first: _depth of them
    std::vector<uint64_t> _frame_words;  // frameWords() of each
    size_t _depth = 0;
    std::vector<uint64_t> _keys;
    std::vector<uint8_t> _large;
};

}  // namespace qesta
