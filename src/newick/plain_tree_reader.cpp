#include "newick/plain_tree_reader.hpp"

#include <algorithm>
#include <cassert>

namespace qesta {

namespace {

// Digits beyond this many could overflow; such labels go the general way.
constexpr size_t kMaxLeafDigits = 9;

}  // namespace

PlainTreeReader::PlainTreeReader(unsigned ntax, unsigned nwords, int root_at)
    : _ntax(ntax),
      _nwords(nwords),
      _root_at(root_at),
      _mark_windows(fastestMarkWindows()),
      _seen(nwords),
      _all(nwords),
      _scratch(size_t(2) * nwords),
      _subtrees(size_t(ntax) * nwords),
      _subtree_leaf(ntax),
      _opened(ntax),
      _keys(size_t(3) * ntax * nwords),
      _large(ntax) {
    assert(nwords == (ntax == 0 ? 1 : (ntax - 1) / 64 + 1));
    for (unsigned t = 0; t < ntax; ++t)
        _all[t / 64] |= uint64_t(1) << (t % 64);
}

// The subtrees read and not yet joined form a stack: a leaf pushes its split,
// and a node's ')' joins its children, the top two (three for the outermost
// node of an unrooted tree), into one. Every word loop runs NW times when NW
// is known, so that the loops unroll for one- and two-word splits.
template <unsigned NW>
class PlainTreeReader::Pass {
public:
    Pass(PlainTreeReader& reader, const std::vector<unsigned>* renumber)
        : _r(reader),
          _renumber(renumber ? renumber->data() : nullptr),
          _renumber_size(renumber ? renumber->size() : 0),
          _subtrees(reader._subtrees.data()),
          _leaf(reader._subtree_leaf.data()),
          _opened(reader._opened.data()) {}

    // Steps from node mark to node mark ('(' ')' ','; NewickMarks): the text
    // between two of them is a leaf or an inner node's label, as the first of
    // them says, each maybe with ':' and an edge length. Each such part may
    // hold one ':' only: the colons found this way must be all there are.
    bool run(const char* text, size_t n) {
        std::vector<uint64_t>& nodes = _r._nodes;
        if (nodes.size() < (n + 63) / 64)
            nodes.resize((n + 63) / 64);
        const NewickMarks marks = markText(_r._mark_windows, text, n, nodes.data());
        if (!marks.plain)
            return false;
        std::fill(_r._seen.begin(), _r._seen.end(), 0);
        if (!open())
            return false;
        nodes[0] &= ~uint64_t(1);
        size_t last = 0;  // the last node mark met, '(' at first
        char met = '(';
        for (size_t window = 0; window < n; window += 64) {
            for (uint64_t s = nodes[window / 64]; s; s &= s - 1) {
                const size_t next = window + static_cast<size_t>(__builtin_ctzll(s));
                const char c = text[next];
                if (!step(met, text + last + 1, next - last - 1, c))
                    return false;
                if (_depth == 0)  // the outermost node closed: nothing may follow
                    return next == n - 1 && _leaves == _r._ntax && _colons == marks.colons;
                met = c;
                last = next;
            }
        }
        return false;
    }

private:
    // What lies between two node marks, then the second one itself.
    bool step(char met, const char* between, size_t length, char next) {
        if (met == ')') {  // maybe a label
            if (next == '(' || !readEdge(between, between + length))
                return false;
        } else if (length == 0) {
            return next == '(' && open();
        } else if (next == '(' || !readLeaf(between, length)) {
            return false;
        }
        return next != ')' || close();
    }

    // From the first ':' of [from, to), if any, an edge length: one character or more.
    bool readEdge(const char* from, const char* to) {
        while (from != to && *from != ':')
            ++from;
        if (from == to)
            return true;
        ++_colons;
        return to - from > 1;
    }

    bool readLeaf(const char* label, size_t length) {
        size_t digits = 0;
        unsigned number = 0;
        for (; digits < length && digits <= kMaxLeafDigits; ++digits) {
            const unsigned digit = static_cast<unsigned>(label[digits] - '0');
            if (digit > 9)
                break;
            number = number * 10 + digit;
        }
        if (digits == 0 || digits > kMaxLeafDigits || (digits < length && label[digits] != ':') ||
            !readEdge(label + digits, label + length))
            return false;
        if (_renumber)
            number = number < _renumber_size ? _renumber[number] : 0;
        if (number < 1 || number > _r._ntax)
            return false;
        const unsigned t = number - 1;
        const uint64_t bit = uint64_t(1) << (t % 64);
        uint64_t& seen = _r._seen[t / 64];
        if (seen & bit)
            return false;
        seen |= bit;
        ++_leaves;
        uint64_t* split = subtree(_top);
        for (unsigned w = 0; w < nw(); ++w)
            split[w] = 0;
        split[t / 64] = bit;
        _leaf[_top++] = 1;
        return true;
    }

    bool open() {
        if (_depth == _r._ntax)
            return false;
        _opened[_depth++] = _top;
        return true;
    }

    // The outermost node has three children in an unrooted tree, two in a
    // rooted one; every other node has two. The joined subtree is the union of
    // the children, whatever the rooting.
    bool close() {
        const bool outermost = _depth == 1;
        const size_t children = _top - _opened[--_depth];
        if (outermost && _r._root_at != 0)
            return children == 3 && keyOuterNode();
        if (children != 2)
            return false;
        uint64_t* a = subtree(_top - 2);
        const uint64_t* b = subtree(_top - 1);
        keyInnerNode(a, b, !(_leaf[_top - 2] & _leaf[_top - 1]));
        for (unsigned w = 0; w < nw(); ++w)
            a[w] |= b[w];
        _leaf[_top - 2] = 0;
        --_top;
        return true;
    }

    // Rooted at the outgroup, the outermost node's clade is all but the child
    // that holds the outgroup, and its children are the other two. False when
    // the outgroup was not read.
    bool keyOuterNode() {
        const size_t first = _top - 3;
        unsigned k = 0;
        while (k < 3 && !hasOutgroup(subtree(first + k)))
            ++k;
        if (k == 3)
            return false;
        const size_t a = first + (k == 0 ? 1 : 0);
        const size_t b = first + (k == 2 ? 1 : 2);
        addKey(complement(subtree(first + k), 0), subtree(a), subtree(b), !(_leaf[a] & _leaf[b]));
        return true;
    }

    // A node above the outgroup turns over when rerooted: its clade is all but
    // its child that holds the outgroup, and its children are its other child
    // and the rest of the tree (two or more taxa).
    void keyInnerNode(const uint64_t* a, const uint64_t* b, bool large) {
        if (_r._root_at == 0 || !(hasOutgroup(a) || hasOutgroup(b))) {
            uint64_t* clade = &_r._scratch[0];
            for (unsigned w = 0; w < nw(); ++w)
                clade[w] = a[w] | b[w];
            addKey(clade, a, b, large);
            return;
        }
        if (hasOutgroup(b))
            std::swap(a, b);
        uint64_t* rest = &_r._scratch[nw()];
        const uint64_t* all = _r._all.data();
        for (unsigned w = 0; w < nw(); ++w)
            rest[w] = all[w] & ~(a[w] | b[w]);
        addKey(complement(a, 0), b, rest, true);
    }

    bool hasOutgroup(const uint64_t* split) const {
        const unsigned o = static_cast<unsigned>(_r._root_at - 1);
        return (split[o / 64] >> (o % 64)) & 1;
    }

    const uint64_t* complement(const uint64_t* split, unsigned k) {
        uint64_t* out = &_r._scratch[size_t(k) * nw()];
        const uint64_t* all = _r._all.data();
        for (unsigned w = 0; w < nw(); ++w)
            out[w] = all[w] & ~split[w];
        return out;
    }

    void addKey(const uint64_t* clade, const uint64_t* a, const uint64_t* b, bool large) {
        assert(_r._nkeys < _r._large.size());
        if (lessThan(b, a))
            std::swap(a, b);
        uint64_t* key = &_r._keys[_r._nkeys * 3 * nw()];
        for (unsigned w = 0; w < nw(); ++w) {
            key[w] = clade[w];
            key[nw() + w] = a[w];
            key[2 * nw() + w] = b[w];
        }
        _r._large[_r._nkeys++] = large;
    }

    // Which of two children's splits is the smaller is a coin toss: one and
    // two words are compared without a branch.
    bool lessThan(const uint64_t* a, const uint64_t* b) const {
        if (NW == 2)
            return a[0] != b[0] ? a[0] < b[0] : a[1] < b[1];
        for (unsigned w = 0; w < nw(); ++w)
            if (a[w] != b[w])
                return a[w] < b[w];
        return false;
    }

    unsigned nw() const { return NW != 0 ? NW : _r._nwords; }
    uint64_t* subtree(size_t i) { return _subtrees + i * nw(); }

    PlainTreeReader& _r;
    const unsigned* const _renumber;
    const size_t _renumber_size;
    uint64_t* const _subtrees;
    uint8_t* const _leaf;
    size_t* const _opened;
    size_t _top = 0;    // subtrees on the stack
    size_t _depth = 0;  // open inner nodes
    unsigned _leaves = 0;
    size_t _colons = 0;  // found before edge lengths
};

bool PlainTreeReader::read(std::string_view description, const std::vector<unsigned>* renumber) {
    _nkeys = 0;
    if (description.empty() || description[0] != '(' || _root_at < 0 || _root_at > static_cast<int>(_ntax))
        return false;
    switch (_nwords) {
    case 1: return Pass<1>(*this, renumber).run(description.data(), description.size());
    case 2: return Pass<2>(*this, renumber).run(description.data(), description.size());
    default: return Pass<0>(*this, renumber).run(description.data(), description.size());
    }
}

}  // namespace qesta
