/*
 * Turns a linked tree into Newick text in one pass over its preorder, without recursion. An inner
 * node opens its parenthesis when it is met; the closing one is written later, from the last leaf
 * below it, by climbing parent links.
 */
#include "newick/newick_writer.hpp"

#include <cassert>

#include "util/append_format.hpp"

namespace qesta {

namespace {

void appendEdge(std::string& out, double edge_length, int precision) {
    appendFormat(out, ":%.*f", precision, edge_length);
}

}  // namespace

std::string makeNewick(const Tree<Node>& tree, int precision, bool annotate) {
    const auto& preorder = tree._preorder;
    std::string newick = "(";
    const Node* first = preorder.front();
    if (!tree._is_rooted) {
        // The root of an unrooted tree is itself a leaf, written ahead of the walk with the edge
        // length stored on its child.
        appendInteger(newick, first->_parent->_number + 1);
        if (precision != 0)
            appendEdge(newick, first->_edge_length, precision);
        newick += ',';
    }
    int open_parens = 1;
    for (size_t i = 1; i < preorder.size(); ++i) {
        const Node* nd = preorder[i];
        if (nd->_left_child) {
            newick += '(';
            ++open_parens;
            continue;
        }
        appendInteger(newick, nd->_number + 1);
        if (precision != 0)
            appendEdge(newick, nd->_edge_length, precision);
        if (nd->_right_sib) {
            newick += ',';
            continue;
        }
        // A leaf without a right sibling ends its parent and maybe further ancestors: in ((1,2),3)
        // leaf 2 closes one node, whose sibling calls for a comma, and leaf 3 closes the root's
        // child, which ends the text.
        const Node* anc = nd->_parent;
        if (!anc->_parent)
            return newick;
        for (;;) {
            assert(anc);
            newick += ')';
            if (annotate && anc->_parent->_parent) {
                newick += anc->_comment;
                appendEdge(newick, anc->_edge_length, precision);
            } else if (precision != 0) {
                appendEdge(newick, anc->_edge_length, precision);
            }
            assert(open_parens > 0);
            if (!anc->_parent->_parent)
                return newick;
            --open_parens;
            if (anc->_right_sib) {
                newick += ',';
                break;
            }
            anc = anc->_parent;
        }
    }
    return newick;
}

}  // namespace qesta
