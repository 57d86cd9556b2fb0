#include "plain_tree_reader.hpp"

#include <algorithm>
#include <cassert>

#include "newick_marks.hpp"

namespace qesta {

namespace {

// Digits beyond this many could overflow; such labels go the general way.
constexpr size_t kMaxLeafDigits = 9;

// Calls op(w) for every word w of a split; splits of one or two words, the
// common case, take no loop (and no library call).
template <class Op>
void forWords(unsigned nwords, Op op) {
    if (nwords == 2) {
        op(0u);
        op(1u);
    } else if (nwords == 1) {
        op(0u);
    } else {
        for (unsigned w = 0; w < nwords; ++w)
            op(w);
    }
}

// Which of two children's splits is the smaller is a coin toss: one and two
// words are compared without a branch.
bool lessThan(const uint64_t* a, const uint64_t* b, unsigned nwords) {
    if (nwords == 2)
        return a[0] != b[0] ? a[0] < b[0] : a[1] < b[1];
    for (unsigned w = 0; w < nwords; ++w)
        if (a[w] != b[w])
            return a[w] < b[w];
    return false;
}

// The marks of the window at p of text[0, n), the text past n read as digits.
NewickMarks marksAt(const char* text, size_t n, size_t p) {
    if (n - p >= 64)
        return markWindow(text + p);
    char window[64];
    std::fill(std::copy(text + p, text + n, window), window + 64, '0');
    return markWindow(window);
}

}  // namespace

PlainTreeReader::PlainTreeReader(unsigned ntax, unsigned nwords, int root_at)
    : _ntax(ntax),
      _nwords(nwords),
      _root_at(root_at),
      _seen(nwords),
      _all(nwords),
      _complements(size_t(2) * nwords),
      _open(ntax),
      _frame_words(size_t(4) * ntax * nwords),
      _keys(size_t(3) * ntax * nwords),
      _large(ntax) {
    assert(nwords == (ntax == 0 ? 1 : (ntax - 1) / 64 + 1));
    for (unsigned t = 0; t < ntax; ++t)
        _all[t / 64] |= uint64_t(1) << (t % 64);
}

// Steps from structural character to structural character (NewickMarks); the
// text between two of them is a leaf number, an edge length or an inner-node
// label, as the first of them says.
bool PlainTreeReader::read(std::string_view description, const std::vector<unsigned>* renumber) {
    const char* text = description.data();
    const size_t n = description.size();
    if (n == 0 || text[0] != '(' || _root_at < 0 || _root_at > static_cast<int>(_ntax))
        return false;
    _leaves = 0;
    _nkeys = 0;
    _depth = 0;
    std::fill(_seen.begin(), _seen.end(), 0);
    if (!openNode())
        return false;
    size_t last = 0;  // the last structural character met
    for (size_t window = 0; window < n; window += 64) {
        NewickMarks marks = marksAt(text, n, window);
        if (!marks.plain)
            return false;
        if (window == 0)
            marks.structural &= ~uint64_t(1);
        for (uint64_t s = marks.structural; s; s &= s - 1) {
            const size_t next = window + static_cast<size_t>(__builtin_ctzll(s));
            if (_depth == 0 ||  // the outermost node is closed: nothing may follow
                !step(text[last], text + last + 1, next - last - 1, text[next], renumber))
                return false;
            last = next;
        }
    }
    return _depth == 0 && last == n - 1 && _leaves == _ntax;
}

// What lies between two structural characters, then the second one itself.
inline bool PlainTreeReader::step(char last, const char* between, size_t length, char next,
                                  const std::vector<unsigned>* renumber) {
    switch (last) {
    case '(':
    case ',':
        if (length == 0)
            return next == '(' && openNode();
        if (next == '(' || !readLeaf(between, length, renumber))
            return false;
        break;
    case ':':  // an edge length
        if (length == 0 || next == '(' || next == ':')
            return false;
        break;
    default:  // ')', maybe with a label
        if (next == '(')
            return false;
    }
    return next != ')' || closeNode();
}

inline bool PlainTreeReader::readLeaf(const char* label, size_t length, const std::vector<unsigned>* renumber) {
    if (length > kMaxLeafDigits)
        return false;
    unsigned number = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned digit = static_cast<unsigned>(label[i] - '0');
        if (digit > 9)
            return false;
        number = number * 10 + digit;
    }
    if (renumber)
        number = number < renumber->size() ? (*renumber)[number] : 0;
    if (number < 1 || number > _ntax)
        return false;
    const unsigned t = number - 1;
    const uint64_t bit = uint64_t(1) << (t % 64);
    if (_seen[t / 64] & bit)
        return false;
    _seen[t / 64] |= bit;
    ++_leaves;
    uint64_t* leaf = newChild(true);
    if (!leaf)
        return false;
    forWords(_nwords, [leaf](unsigned w) { leaf[w] = 0; });
    leaf[t / 64] = bit;
    frameWords(_depth - 1)[t / 64] |= bit;
    return true;
}

inline bool PlainTreeReader::openNode() {
    if (_depth == _open.size())
        return false;
    _open[_depth] = Frame{0, 0};
    uint64_t* split = frameWords(_depth);
    forWords(_nwords, [split](unsigned w) { split[w] = 0; });
    ++_depth;
    return true;
}

inline uint64_t* PlainTreeReader::newChild(bool leaf) {
    Frame& f = _open[_depth - 1];
    if (f.nchildren == 3)
        return nullptr;
    if (leaf)
        f.leaves |= 1u << f.nchildren;
    return childWords(_depth - 1, f.nchildren++);
}

// The outermost node has three children in an unrooted tree, two in a rooted
// one; every other node has two. A closed node becomes a child of its parent.
bool PlainTreeReader::closeNode() {
    const bool outermost = _depth == 1;
    if (_open[_depth - 1].nchildren != (outermost && _root_at != 0 ? 3u : 2u) || _nkeys == _large.size())
        return false;
    if (outermost && _root_at != 0) {
        if (!keyOuterNode())
            return false;
    } else {
        keyInnerNode();
    }
    --_depth;
    if (_depth == 0)
        return true;
    uint64_t* slot = newChild(false);
    if (!slot)
        return false;
    const uint64_t* split = frameWords(_depth);
    uint64_t* parent = frameWords(_depth - 1);
    forWords(_nwords, [slot, split, parent](unsigned w) {
        slot[w] = split[w];
        parent[w] |= split[w];
    });
    return true;
}

bool PlainTreeReader::hasOutgroup(const uint64_t* split) const {
    const unsigned o = static_cast<unsigned>(_root_at - 1);
    return (split[o / 64] >> (o % 64)) & 1;
}

// Rooted at the outgroup, the outermost node's clade is all but the child
// that holds the outgroup, and its children are the other two. False when
// the outgroup was not read.
bool PlainTreeReader::keyOuterNode() {
    const size_t d = _depth - 1;
    unsigned k = 0;
    while (k < 3 && !hasOutgroup(childWords(d, k)))
        ++k;
    if (k == 3)
        return false;
    const unsigned a = k == 0 ? 1 : 0;
    const unsigned b = k == 2 ? 1 : 2;
    const unsigned leaves = _open[d].leaves;
    const bool large = !((leaves >> a) & (leaves >> b) & 1);
    addKey(complement(childWords(d, k), 0), childWords(d, a), childWords(d, b), large);
    return true;
}

// A node above the outgroup turns over when rerooted: its clade is all but
// its child that holds the outgroup, and its children are its other child
// and the rest of the tree (two or more taxa).
void PlainTreeReader::keyInnerNode() {
    const size_t d = _depth - 1;
    const uint64_t* clade = frameWords(d);
    if (_root_at == 0 || !hasOutgroup(clade)) {
        addKey(clade, childWords(d, 0), childWords(d, 1), _open[d].leaves != 3);
        return;
    }
    const unsigned k = hasOutgroup(childWords(d, 0)) ? 0 : 1;
    addKey(complement(childWords(d, k), 0), childWords(d, 1 - k), complement(clade, 1), true);
}

const uint64_t* PlainTreeReader::complement(const uint64_t* split, unsigned k) {
    uint64_t* out = &_complements[size_t(k) * _nwords];
    const uint64_t* all = _all.data();
    forWords(_nwords, [out, all, split](unsigned w) { out[w] = all[w] & ~split[w]; });
    return out;
}

void PlainTreeReader::addKey(const uint64_t* parent, const uint64_t* a, const uint64_t* b, bool large) {
    const bool swap = lessThan(b, a, _nwords);
    const uint64_t* smaller = swap ? b : a;
    const uint64_t* larger = swap ? a : b;
    uint64_t* key = &_keys[_nkeys * 3 * _nwords];
    const unsigned nw = _nwords;
    forWords(nw, [key, nw, parent, smaller, larger](unsigned w) {
        key[w] = parent[w];
        key[nw + w] = smaller[w];
        key[2 * nw + w] = larger[w];
    });
    _large[_nkeys] = large;
    ++_nkeys;
}

}  // namespace qesta
