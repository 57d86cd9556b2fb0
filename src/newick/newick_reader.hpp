#pragma once

// The state machine behind buildFromNewick (used by tree_from_newick.cpp only).

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>
#include <string_view>

#include <boost/format.hpp>

#include "newick/newick_scan.hpp"
#include "newick/tree_from_newick.hpp"
#include "tree/split.hpp"
#include "tree/tree.hpp"
#include "util/error.hpp"

namespace qesta {

// Links the prepared nodes of a tree as one Newick description says, in one pass
// over its characters. Node 0 is the root; for a rooted tree node 1 hangs below
// it and the description fills node 1. Leaf labels must be the taxon numbers
// 1..n of the tree's n leaves, each once.
template <class T>
class NewickReader {
public:
    // An uncounted reader stops (read() gives false) where the leaf count of the
    // text might differ from the leaves it reads (see read()). Without keep_values
    // edge lengths are checked but not converted, and unquoted names are not stored.
    NewickReader(Tree<T>& tree, const std::string& text, Split& taxa_seen, bool uncounted, bool keep_values)
        : _tree(tree),
          _begin(text.data()),
          _p(_begin),
          _end(_begin + text.size()),
          _taxa_seen(taxa_seen),
          _uncounted(uncounted),
          _keep_values(keep_values) {
        _taxa_seen.resize(tree._nleaves);
        _current = &tree._nodes[0];
        if (tree._is_rooted) {
            _extra_root = _current;
            T* real_root = takeNode(Token::left_parenthesis);
            real_root->_parent = _current;
            _current->_left_child = real_root;
            _current = real_root;
        }
    }

    // Reads the whole description. In a text without whitespace, ';' or quotes
    // every leaf label follows a '(' or ',' directly and every match of the
    // leaf-label pattern is one leaf label followed by ',', ')' or ':'; so, for a
    // text that starts with '(' and does not end in a leaf label, the leaf count
    // is the number of leaves read. An uncounted reader gives false where the
    // text is not of that kind.
    bool read() {
        if (_uncounted && (_p == _end || *_p != '('))
            return false;
        while (_p != _end) {
            switch (*_p) {
            case '(': leftParenthesis(); break;
            case ')': rightParenthesis(); break;
            case ',': comma(); break;
            case ':': colon(); break;
            case '\'':
                if (_uncounted)
                    return false;
                quotedLabel();
                break;
            case ';':
            case ' ':
            case '\t':
            case '\n':
            case '\v':
            case '\f':
            case '\r':
                if (_uncounted)
                    return false;
                ++_p;
                break;
            default:
                if (_previous == Token::colon)
                    edgeLength();
                else
                    unquotedLabel();
            }
        }
        if (_uncounted && _previous == Token::name && !_current->_left_child)
            return false;
        finish();
        return true;
    }

private:
    enum class Token { left_parenthesis, right_parenthesis, colon, comma, name, edge_length };

    size_t position() const { return static_cast<size_t>(_p - _begin); }
    size_t position(const char* p) const { return static_cast<size_t>(p - _begin); }

    [[noreturn]] void fail(const char* format, size_t position) const {
        throw XQesta(boost::format(format) % position);
    }

    bool after(Token a, Token b) const { return _previous == a || _previous == b; }
    bool after(Token a, Token b, Token c) const { return after(a, b) || _previous == c; }
    bool nameAllowed() const { return after(Token::left_parenthesis, Token::right_parenthesis, Token::comma); }

    // The next unused node; running out is reported for the '(' or ',' that asked.
    T* takeNode(Token by) {
        if (_last + 1 == _tree._nodes.size())
            nodesExhausted(by);
        return &_tree._nodes[++_last];
    }

    [[noreturn]] void nodesExhausted(Token by) const {
        const size_t size = _tree._nodes.size();
        if (by == Token::left_parenthesis)
            throw XQesta(boost::format("malformed tree description (more than %d nodes specified)") % size);
        const boost::format message =
            boost::format("Too many nodes specified by tree description (%d nodes allocated for %d leaves)") % size %
            _tree._nleaves;
        if (!_tree._is_rooted && hasRootedBinaryShape(std::string_view(_begin, position(_end)), _tree._nleaves))
            throw XLooksRooted(message);
        throw XQesta(message);
    }

    void leftParenthesis() {
        if (!after(Token::left_parenthesis, Token::comma))
            fail("Not expecting left parenthesis at position %d in tree description", position());
        T* child = takeNode(Token::left_parenthesis);
        child->_parent = _current;
        _current->_left_child = child;
        _current = child;
        _previous = Token::left_parenthesis;
        ++_p;
    }

    void rightParenthesis() {
        if (!_current->_parent)
            fail("Too many right parentheses at position %d in tree description", position());
        if (!after(Token::right_parenthesis, Token::name, Token::edge_length))
            fail("Unexpected right parenthesisat position %d in tree description", position());
        _current = _current->_parent;
        if (!_current->_left_child->_right_sib)
            fail("Internal node has only one child at position %d in tree description", position());
        _previous = Token::right_parenthesis;
        ++_p;
    }

    // The extra root of a rooted tree is no part of the description: the node
    // below it takes no sibling.
    void comma() {
        if (!after(Token::right_parenthesis, Token::name, Token::edge_length) || !_current->_parent ||
            _current->_parent == _extra_root)
            fail("Unexpected comma at position %d in tree description", position());
        T* sib = takeNode(Token::comma);
        _current->_right_sib = sib;
        sib->_parent = _current->_parent;
        _current = sib;
        _previous = Token::comma;
        ++_p;
    }

    void colon() {
        if (!after(Token::right_parenthesis, Token::name))
            fail("Unexpected colon at position %d in tree description", position());
        _previous = Token::colon;
        ++_p;
    }

    // Up to the next quote; each whitespace character becomes a blank.
    void quotedLabel() {
        if (!nameAllowed())
            fail("Not expecting node name at position %d in tree description", position());
        const char* open = _p;
        const char* close = std::find(open + 1, _end, '\'');
        if (close == _end)
            fail("Expecting single quote to mark the end of node name at position %d in tree description",
                 position(_end));
        std::string& name = _current->_name;
        name.assign(open + 1, close);
        std::replace_if(name.begin(), name.end(), isNewickSpace, ' ');
        _p = close + 1;
        assignLabel(open, name);
    }

    // Up to whitespace, ':', ',', ')' or the end.
    void unquotedLabel() {
        const char* start = _p;
        const char* end = start;
        while (end != _end && !isNewickClass(*end, kNewickLabelEnd | kNewickOpen))
            ++end;
        if (end != _end && *end == '(')
            fail("Unexpected left parenthesis inside node name at position %d in tree description", position(end));
        if (!nameAllowed())
            throw XQesta(boost::format("Unexpected node name (%s) at position %d in tree description") %
                         std::string_view(start, static_cast<size_t>(end - start)) %
                         (end == _end ? position(end) : position(end) - 1));
        if (_keep_values)
            _current->_name.assign(start, end);
        _p = end;
        assignLabel(start, std::string_view(start, static_cast<size_t>(end - start)));
    }

    // A leaf's label is its taxon number; every taxon 1..n may appear once.
    void assignLabel(const char* label, std::string_view name) {
        _previous = Token::name;
        T* nd = _current;
        if (nd->_left_child)
            return;
        long long x = leadingInteger(name);
        if (x < 1 || x > _tree._nleaves)
            throw XQesta(boost::format("Leaf label (%s) at position %d in tree description is not a taxon "
                                       "number from 1 to %d (the number of leaves)") %
                         name % position(label) % _tree._nleaves);
        unsigned t = static_cast<unsigned>(x - 1);
        if (_taxa_seen.isBitSet(t))
            throw XQesta(boost::format("Taxon %d appears more than once in tree description (again at position "
                                       "%d)") %
                         x % position(label));
        _taxa_seen.setBit(t);
        ++_leaves_read;
        nd->_number = static_cast<int>(t);
    }

    // Characters up to ')', ',' or whitespace. A plain number is read at once;
    // anything else takes the character-by-character way, as does every length
    // that is only checked.
    void edgeLength() {
        if (!_keep_values) {
            const char* end = _p;
            while (end != _end && isNewickClass(*end, kNewickLengthChar))
                ++end;
            if (end == _end || isNewickClass(*end, kNewickLengthEnd)) {
                _p = end;
                _previous = Token::edge_length;
            } else {
                checkedEdgeLength();
            }
            return;
        }
        double value;
        size_t length = readDecimal(std::string_view(_p, static_cast<size_t>(_end - _p)), value);
        if (length == 0 || length == std::string_view::npos ||
            (_p + length != _end && !isNewickClass(_p[length], kNewickLengthEnd))) {
            checkedEdgeLength();
            return;
        }
        setEdgeLength(value, _p);
        _p += length;
        _previous = Token::edge_length;
    }

    // A length too large for a double would be written back as "inf".
    void setEdgeLength(double value, const char* at) {
        if (!std::isfinite(value))
            throw XQesta(boost::format("Branch length at position %d in tree description is too large") % position(at));
        _current->_edge_length = value;
    }

    // A '|' restarts the number; the kept text is read as atof reads it.
    void checkedEdgeLength() {
        const char* kept = _p;
        const char* end = _p;
        for (; end != _end && !isNewickClass(*end, kNewickLengthEnd); ++end) {
            if (*end == '|')
                kept = end + 1;
            else if (!isNewickClass(*end, kNewickLengthChar))
                throw XQesta(boost::format("Invalid branch length character (%c) at position %d in tree "
                                           "description") %
                             *end % position(end));
        }
        if (_keep_values)
            setEdgeLength(leadingDouble(std::string_view(kept, static_cast<size_t>(end - kept))), kept);
        _p = end;
        _previous = Token::edge_length;
    }

    // Unbalanced parentheses are accepted, but no leaf may lack its label, no open
    // node may have a single child, and no taxon may be missing.
    void finish() {
        if (after(Token::left_parenthesis, Token::comma))
            fail("Missing leaf label at position %d in tree description", position(_end));
        for (const T* open = _current->_parent; open && open != _extra_root; open = open->_parent)
            if (!open->_left_child->_right_sib)
                fail("Internal node has only one child at position %d in tree description", position(_end));
        if (_leaves_read < _tree._nleaves) {
            unsigned t = 0;
            while (_taxa_seen.isBitSet(t))
                ++t;
            throw XQesta(boost::format("Taxon %d is missing from tree description") % (t + 1));
        }
        assert(_leaves_read == _tree._nleaves);
    }

    Tree<T>& _tree;
    const char* const _begin;
    const char* _p;  // the character being read
    const char* const _end;
    Split& _taxa_seen;
    size_t _last = 0;  // index of the last node taken
    T* _current = nullptr;
    const T* _extra_root = nullptr;  // node 0 of a rooted tree
    Token _previous = Token::left_parenthesis;
    unsigned _leaves_read = 0;
    const bool _uncounted;
    const bool _keep_values;
};

}  // namespace qesta
