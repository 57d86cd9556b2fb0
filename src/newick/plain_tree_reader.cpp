#include "newick/plain_tree_reader.hpp"

#include <algorithm>
#include <cassert>
#include <numeric>

#include "tree/split.hpp"
#include "util/chars.hpp"

namespace qesta {

namespace {

// Digits beyond this many could overflow; such labels go the general way.
constexpr size_t kMaxLeafDigits = 9;

// Set in a subtree's stack entry (PlainTreeReader::Pass) when it holds the outgroup.
constexpr PlainTreeReader::Child kHoldsOutgroup = PlainTreeReader::Child(1) << 31;

}  // namespace

PlainTreeReader::PlainTreeReader(unsigned ntax, unsigned nwords, int root_at)
    : _ntax(ntax),
      _nwords(nwords),
      _root_at(root_at),
      _mark_windows(fastestMarkWindows()),
      _seen(nwords),
      _all(nwords),
      _leaf_splits(size_t(ntax) * nwords),
      _numbers(size_t(ntax) + 1),
      _below(nwords),
      _rest(nwords),
      _subtrees(ntax),
      _splits(nwords <= kWidestKeyed ? size_t(ntax) * nwords : 0),
      _opened(ntax),
      _inner(ntax),
      _keys(nwords <= kWidestKeyed ? size_t(ntax) * 3 * nwords : 0) {
    assert(nwords == splitWords(ntax));
    assert(2 * size_t(ntax) <= kHoldsOutgroup);
    for (unsigned t = 0; t < ntax; ++t) {
        _all[t / 64] |= uint64_t(1) << (t % 64);
        _leaf_splits[size_t(t) * nwords + t / 64] = uint64_t(1) << (t % 64);
    }
    std::iota(_numbers.begin(), _numbers.end(), 0u);
}

// The subtrees read and not yet joined form a stack: a leaf pushes itself,
// and a node's ')' joins its children, the top two (three for the outermost
// node of an unrooted tree), into the node. Each entry is the subtree's
// Child, its highest bit set when the subtree holds the outgroup. The top two
// entries are kept apart (Heights), the one below them at _subtrees[top - 1],
// so that joining reads what was just pushed from registers. Keyed as read,
// each entry's taxa stand at _splits, NW words at its height on the stack.
template <unsigned NW>
class PlainTreeReader::Pass {
public:
    Pass(PlainTreeReader& reader, const std::vector<unsigned>* renumber)
        : _r(reader),
          _renumber(renumber ? renumber->data() : reader._numbers.data()),
          _renumber_size(renumber ? renumber->size() : reader._numbers.size()),
          _subtrees(reader._subtrees.data()),
          _splits(reader._splits.data()),
          _opened(reader._opened.data()),
          _seen(reader._seen.data()),
          _leaf_splits(reader._leaf_splits.data()),
          _inner(reader._inner.data()),
          _keys(reader._keys.data()),
          _ntax(reader._ntax),
          _outgroup(static_cast<unsigned>(reader._root_at)) {}

    // Steps from node mark to node mark ('(' ')' ','; NewickMarks): the text
    // between two of them is a leaf or an inner node's label, as the first of
    // them says, each maybe with ':' and an edge length. Each such part may
    // hold one ':' only: the colons found this way must be all there are.
    // Each taxon is read once at most: all are read when the count comes out.
    bool run(const char* text, size_t n) {
        std::vector<uint64_t>& nodes = _r._nodes;
        if (nodes.size() < (n + 63) / 64)
            nodes.resize((n + 63) / 64);
        const NewickMarks marks = markText(_r._mark_windows, text, n, nodes.data());
        _words_end = text + (n >= 4 ? n - 3 : 0);
        if (!marks.plain)
            return false;
        std::fill(_r._seen.begin(), _r._seen.end(), 0);
        Heights at;
        if (!open(at))
            return false;
        nodes[0] &= ~uint64_t(1);
        const char* last = text;  // the last node mark met, '(' at first
        bool closed = false;      // whether it was ')'; else '(' or ','
        for (size_t window = 0; window < n; window += 64) {
            for (uint64_t s = nodes[window / 64]; s; s &= s - 1) {
                const char* next = text + window + static_cast<size_t>(__builtin_ctzll(s));
                const char* between = last + 1;
                last = next;
                if (closed) {  // maybe a label
                    if (*next == '(' || !readEdge(at, between, next))
                        return false;
                } else if (*next == '(') {
                    if (between != next || !open(at))
                        return false;
                    continue;
                } else if (!readLeaf(at, between, static_cast<size_t>(next - between))) {
                    return false;
                }
                closed = *next == ')';
                if (closed && !close(at))
                    return false;
                if (closed && at.depth == 0) {  // the outermost node closed: nothing may follow
                    _r._ninner = at.inner;
                    return next == text + n - 1 && at.colons == marks.colons &&
                           at.inner + (_outgroup != 0 ? 2 : 1) == _ntax;
                }
            }
        }
        return false;
    }

private:
    // The stacks' heights and the pass's counts, apart from the stacks so
    // that they stay in registers. Leaves are not counted: the children
    // counted at each node leave the outermost node's with one leaf more than
    // inner nodes, two in an unrooted tree.
    struct Heights {
        size_t top = 0;     // subtrees on the stack
        size_t depth = 0;   // open inner nodes
        size_t inner = 0;   // inner nodes read
        size_t colons = 0;  // found before edge lengths
        Child first = 0;    // the top entry of the stack
        Child second = 0;   // the one below it
    };

    // From the first ':' of [from, to), if any, an edge length: one character or more.
    static bool readEdge(Heights& at, const char* from, const char* to) {
        while (from != to && *from != ':')
            ++from;
        if (from == to)
            return true;
        ++at.colons;
        return to - from > 1;
    }

    // A leaf number of three digits or fewer is read as one word where four
    // characters are left, a longer one digit by digit.
    bool readLeaf(Heights& at, const char* label, size_t length) {
        unsigned number = 0;
        size_t digits = label < _words_end ? leadingDigits4(label, number) : 4;
        if (digits == 4) {
            digits = 0;
            number = 0;
            for (const size_t limit = std::min(length, kMaxLeafDigits + 1); digits < limit; ++digits) {
                const unsigned digit = static_cast<unsigned>(label[digits] - '0');
                if (digit > 9)
                    break;
                number = number * 10 + digit;
            }
        }
        if (digits == 0 || digits > kMaxLeafDigits)
            return false;
        if (digits < length) {  // an edge length: ':' and one character or more
            if (label[digits] != ':' || length - digits < 2)
                return false;
            ++at.colons;
        }
        number = number < _renumber_size ? _renumber[number] : 0;
        const unsigned t = number - 1;  // none when number is 0
        if (t >= _ntax)
            return false;
        const uint64_t bit = uint64_t(1) << (t % 64);
        uint64_t& seen = _seen[t / 64];
        if (seen & bit)
            return false;
        seen |= bit;
        if constexpr (NW != 0)
            std::copy_n(_leaf_splits + size_t(t) * NW, NW, _splits + at.top * NW);
        push(at, t | (number == _outgroup ? kHoldsOutgroup : 0));
        return true;
    }

    void push(Heights& at, Child entry) {
        _subtrees[at.top++] = at.second;
        at.second = at.first;
        at.first = entry;
    }

    bool open(Heights& at) {
        if (at.depth == _ntax)
            return false;
        _opened[at.depth++] = at.top;
        return true;
    }

    // The outermost node has three children in an unrooted tree, two in a
    // rooted one; every other node has two.
    bool close(Heights& at) {
        const bool outermost = at.depth == 1;
        const size_t children = at.top - _opened[--at.depth];
        if (outermost && _outgroup != 0)
            return children == 3 && addOuterNode(at);
        if (children != 2)
            return false;
        const Child a = at.second;
        const Child b = at.first;
        uint64_t* const below = _splits + (at.top - 2) * NW;
        const bool swap = (b & kHoldsOutgroup) != 0;  // the child that holds the outgroup first
        const Child node = addNode(at, swap ? b : a, swap ? a : b, ((a | b) & kHoldsOutgroup) != 0,
                                   below + (swap ? NW : 0), below + (swap ? 0 : NW));
        at.first = node | ((a | b) & kHoldsOutgroup);
        at.second = _subtrees[--at.top];
        return true;
    }

    // False when the outgroup was not read.
    bool addOuterNode(Heights& at) {
        const Child first[3] = {_subtrees[at.top - 1], at.second, at.first};
        unsigned k = 0;
        while (k < 3 && !(first[k] & kHoldsOutgroup))
            ++k;
        if (k == 3)
            return false;
        const unsigned x = k == 0 ? 1 : 0;
        const unsigned y = k == 2 ? 1 : 2;
        uint64_t* const splits = _splits + (at.top - 3) * NW;
        addNode(at, first[x], first[y], false, splits + x * NW, splits + y * NW);
        return true;
    }

    // The node over the subtrees of stack entries a and b, their taxa at
    // split_a and split_b; keyed as read, the node's go to the lower of the two.
    Child addNode(Heights& at, Child a, Child b, bool turned, uint64_t* split_a, uint64_t* split_b) {
        assert(at.inner < _ntax);
        if constexpr (NW != 0)
            _r.keyAsRead<NW>(split_a, split_b, turned, &_keys[at.inner * 3 * NW], std::min(split_a, split_b));
        a &= ~kHoldsOutgroup;
        b &= ~kHoldsOutgroup;
        const bool large = turned | !((a < _ntax) & (b < _ntax));  // leaves or not: no branch
        _inner[at.inner] = {a, b, turned, large};
        return static_cast<Child>(_ntax + at.inner++);
    }

    PlainTreeReader& _r;
    const unsigned* const _renumber;
    const size_t _renumber_size;
    Child* const _subtrees;
    uint64_t* const _splits;
    size_t* const _opened;
    uint64_t* const _seen;
    const uint64_t* const _leaf_splits;
    Inner* const _inner;
    uint64_t* const _keys;
    const unsigned _ntax;
    const unsigned _outgroup;          // as root_at
    const char* _words_end = nullptr;  // four characters are readable from any label before it
};

bool PlainTreeReader::read(std::string_view description, const std::vector<unsigned>* renumber) {
    _ninner = 0;
    if (description.empty() || description[0] != '(' || _root_at < 0 || _root_at > static_cast<int>(_ntax))
        return false;
    const char* text = description.data();
    switch (_nwords) {
    case 1: return Pass<1>(*this, renumber).run(text, description.size());
    case 2: return Pass<2>(*this, renumber).run(text, description.size());
    default: return Pass<0>(*this, renumber).run(text, description.size());
    }
}

// The taxa of a turned-over node are those of b and of its other child: the
// outgroup, or the node keyed before it.
void PlainTreeReader::keyTurned(const uint64_t* outgroup, const uint64_t* b, uint64_t* key) {
    if (outgroup)
        std::copy_n(outgroup, _nwords, _below.data());
    for (unsigned w = 0; w < _nwords; ++w) {
        key[w] = _all[w] & ~_below[w];
        _below[w] |= b[w];
        _rest[w] = _all[w] & ~_below[w];
    }
    writeChildren<0>(b, _rest.data(), key);
}

// A turned-over node's clade is all but a; its children are b and the rest,
// all but a and b: picked without a branch. Read before written, the words
// stay in registers.
template <unsigned NW>
__attribute__((always_inline)) inline void PlainTreeReader::keyAsRead(const uint64_t* a, const uint64_t* b, bool turned,
                                                                      uint64_t* key, uint64_t* joined) const {
    const uint64_t turn = -uint64_t(turned);
    uint64_t other[NW];
    uint64_t second[NW];
    uint64_t both[NW];
    for (unsigned w = 0; w < NW; ++w) {
        const uint64_t first = a[w];
        second[w] = b[w];
        both[w] = first | second[w];
        other[w] = first ^ (turn & (first ^ both[w] ^ _all[w]));
    }
    for (unsigned w = 0; w < NW; ++w)
        key[w] = other[w] | second[w];
    writeChildren<NW>(other, second, key);
    std::copy_n(both, NW, joined);
}

}  // namespace qesta
