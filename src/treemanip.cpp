/*
 * Builds trees from Newick text or from a set of splits, reroots them at a leaf and writes them
 * out as Newick. The nodes sit in one vector and point at each other, so the vector gets its full
 * size before any node is linked. The root has a single child; in an unrooted tree the root is
 * itself a leaf, the outgroup, and root_at is its 1-based number, with 0 meaning rooted. After
 * links change, refreshPreorder must run, since it renews the preorder, the inner node numbers and
 * the splits that makeNewick and the split builder read.
 */
#include "treemanip.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include <boost/format.hpp>

#include "newick_reader.hpp"
#include "newick_scan.hpp"

namespace qesta {

namespace {

template <class T>
bool hasExactlyTwoChildren(const T& nd) {
    return nd._left_child && nd._left_child->_right_sib && !nd._left_child->_right_sib->_right_sib;
}

// Takes nd out of its parent's child list.
template <class T>
void detachFromParent(T* nd) {
    // nd must have a parent. Its _parent is left as it was, so the caller has to set the new one.
    T* parent = nd->_parent;
    if (parent->_left_child == nd) {
        parent->_left_child = nd->_right_sib;
    } else {
        T* left = parent->_left_child;
        while (left->_right_sib != nd)
            left = left->_right_sib;
        left->_right_sib = nd->_right_sib;
    }
    nd->_right_sib = nullptr;
}

template <class T>
void appendChild(T* parent, T* child) {
    // child must come with a null _right_sib; otherwise the siblings it still points at would join
    // this list too.
    child->_parent = parent;
    if (!parent->_left_child) {
        parent->_left_child = child;
        return;
    }
    T* last = parent->_left_child;
    while (last->_right_sib)
        last = last->_right_sib;
    last->_right_sib = child;
}

void appendInteger(std::string& out, int value) {
    char buf[16];
    int len = std::snprintf(buf, sizeof buf, "%d", value);
    out.append(buf, static_cast<size_t>(len));
}

// printf's "%.<precision>f", however long the number.
void appendFixed(std::string& out, double value, int precision) {
    char buf[64];
    // snprintf returns the full length without the terminator, even when it cuts the text. So 63
    // characters fit here, while 1e300 with 5 decimals needs 307 and takes the second pass below.
    int len = std::snprintf(buf, sizeof buf, "%.*f", precision, value);
    if (static_cast<size_t>(len) < sizeof buf) {
        out.append(buf, static_cast<size_t>(len));
        return;
    }
    std::string wide(static_cast<size_t>(len) + 1, '\0');
    std::snprintf(wide.data(), wide.size(), "%.*f", precision, value);
    out.append(wide, 0, static_cast<size_t>(len));
}

void appendEdge(std::string& out, double edge_length, int precision) {
    out += ':';
    appendFixed(out, edge_length, precision);
}

}  // namespace

template <class T>
unsigned TreeManip<T>::countNewickLeaves(const std::string& newick) const {
    return countLeafLabels(newick);
}

// Any error drops the tree.
template <class T>
void TreeManip<T>::buildFromNewick(std::string newick, int root_at) {
    build(newick, root_at, true);
}

template <class T>
void TreeManip<T>::buildTopologyFromNewick(const std::string& newick, int root_at) {
    build(newick, root_at, false);
}

template <class T>
void TreeManip<T>::build(const std::string& newick, int root_at, bool keep_values) {
    try {
        // The counted way runs only when the quick read gives up; it resets the nodes again, so
        // nothing half read remains.
        if (!readUncounted(newick, root_at, keep_values)) {
            prepareNewickTree(countNewickLeaves(newick), root_at == 0);
            NewickReader<T>(*_tree, newick, _taxa_seen, false, keep_values).read();
        }
        rootNewickTree(root_at);
    } catch (const XQesta&) {
        // With the tree gone, the next description may have another size or rootedness.
        clear();
        throw;
    }
}

// Reads into the present tree of the same rootedness without counting leaves
// first, where the count could only confirm the tree's size. False when the
// description is to be read the counted way (the nodes are then prepared again).
template <class T>
bool TreeManip<T>::readUncounted(const std::string& newick, int root_at, bool keep_values) {
    // A tree of the other rootedness also goes the counted way, where prepareNewickTree throws the
    // message about it.
    if (!_tree || _tree->_is_rooted != (root_at == 0))
        return false;
    resetNodes();
    try {
        return NewickReader<T>(*_tree, newick, _taxa_seen, true, keep_values).read();
    } catch (const XQesta&) {
        // The error is dropped here because the counted read goes over the same text again and
        // reports what it finds.
        return false;
    }
}

// Reuses the present tree when it has the same size and rootedness.
template <class T>
void TreeManip<T>::prepareNewickTree(unsigned nleaves, bool rooted) {
    if (nleaves == 0)
        throw XQesta("Expecting newick tree description to have at least 1 leaf");
    // An unrooted tree of one leaf would get 2 * 1 - 2 = 0 nodes, leaving no nodes[0] to start
    // from.
    if (nleaves == 1)
        throw XQesta("Tree description has a single leaf");
    // Enough for a fully resolved tree. Five leaves need 10 nodes when rooted (5 leaves, 4 inner
    // nodes and the root above them) and 8 when unrooted (5 leaves, one of them the root, and 3
    // inner nodes). Polytomies leave some unused.
    unsigned num_nodes = rooted ? 2 * nleaves : 2 * nleaves - 2;
    if (_tree) {
        if (_tree->_is_rooted != rooted)
            throw XQesta(boost::format("Tree description is read as %s, but earlier trees were %s") %
                         (rooted ? "rooted" : "unrooted") % (rooted ? "unrooted" : "rooted"));
        if (_tree->_nleaves != nleaves)
            throw XQesta(boost::format("Tree description has %d leaves but earlier trees had %d") % nleaves %
                         _tree->_nleaves);
        assert(_tree->_nodes.size() == num_nodes);
    } else {
        _tree = std::make_shared<Tree<T>>();
        _tree->_nleaves = nleaves;
        _tree->_nodes.resize(num_nodes);
    }
    _tree->_is_rooted = rooted;
    resetNodes();
}

template <class T>
void TreeManip<T>::resetNodes() {
    for (T& nd : _tree->_nodes) {
        // The qualified call skips virtual dispatch. Node::clear leaves _name, _comment and _split
        // alone, so these keep their old contents until overwritten.
        nd.T::clear();
        nd._number = static_cast<int>(_tree->_nleaves);  // no leaf has this number
    }
}

template <class T>
void TreeManip<T>::rootNewickTree(int root_at) {
    T* root = &_tree->_nodes[0];
    if (root_at != 0) {
        int outgroup = root_at - 1;
        if (outgroup < 0 || outgroup >= static_cast<int>(_tree->_nleaves))
            throw XQesta(boost::format("no node found with index equal to %d") % outgroup);
        // Tested before rerooting, while the children of the outermost node are still as read:
        // (1,(2,3)) is refused, (1,2,3) is accepted.
        if (hasExactlyTwoChildren(*root))
            throw XQesta(
                "Tree description looks rooted: its outermost node has two children, so rerooting at "
                "the outgroup would leave a node with one child (read rooted trees with --rooted, or "
                "--maptorooted for the tree to map onto)");
        // Leaves already have their numbers here, but inner nodes get theirs only in
        // refreshPreorder, which therefore comes second.
        root = rerootAtNodeNumber(outgroup);
    }
    refreshPreorder(root);
}

template <class T>
void TreeManip<T>::refreshPreorder(T* root) {
    auto& preorder = _tree->_preorder;
    preorder.clear();
    if (!_tree->_nodes.empty())
        preorder.reserve(_tree->_nodes.size() - 1);
    if (!root)
        return;

    // The root itself is kept out of the preorder, hence the size less one above.
    T* first_preorder = root->_left_child;
    assert(first_preorder->_right_sib == 0);
    for (T* nd = first_preorder; nd;) {
        preorder.push_back(nd);
        if (nd->_left_child) {
            nd = nd->_left_child;
            continue;
        }
        assert(nd->_number >= 0);
        // Climbs to the nearest ancestor that still has a sibling to visit. Going past the root
        // gives null, which ends the walk.
        while (nd && !nd->_right_sib)
            nd = nd->_parent;
        if (nd)
            nd = nd->_right_sib;
    }

    const unsigned nleaves = _tree->_nleaves;
    // Inner nodes are numbered after the leaves, in reverse preorder: with 4 leaves they start at
    // 4, or at 5 when rooted, and the root's child gets the highest number.
    unsigned next = nleaves + (_tree->_is_rooted ? 1 : 0);
    for (auto it = preorder.rbegin(); it != preorder.rend(); ++it) {
        T* nd = *it;
        T* parent = nd->_parent;
        assert(parent);
        // Going backwards, the last sibling is met first, so the parent's split is sized once,
        // before any child adds its taxa. A node's own split is complete by the time it is added
        // to its parent's.
        if (!nd->_right_sib)
            parent->_split.resize(nleaves);
        if (nd->_left_child) {
            nd->_number = static_cast<int>(next++);
            parent->_split.addSplit(nd->_split);
        } else {
            nd->_split.resize(nleaves);
            nd->_split.setBit(static_cast<unsigned>(nd->_number));
            parent->_split.setBit(static_cast<unsigned>(nd->_number));
        }
    }
}

template <class T>
T* TreeManip<T>::rerootAtNodeNumber(int number) {
    // Leaf numbers are 0-based. Nodes not in use hold _nleaves after resetNodes, so they cannot be
    // taken for a leaf.
    auto& nodes = _tree->_nodes;
    auto found = std::find_if(nodes.begin(), nodes.end(), [number](const T& nd) { return nd._number == number; });
    if (found == nodes.end())
        throw XQesta(boost::format("no node found with index equal to %d") % number);
    T* p = &*found;
    if (p->_left_child && p->_parent)  // the root leaf of an unrooted tree has a child
        throw XQesta(boost::format("cannot currently root trees at internal nodes (e.g. node %d)") % (p->_number + 1));
    // p is always the child of a on the path to prev, so it need not be searched for.
    T* prev = p;
    // Each round lifts p one level and hangs the old ancestor below the previous one. The swaps
    // keep lengths with their edges: for root (0), a (0.3), p (0.1), a ends with 0.1, the old root
    // with 0.3 and p with 0.
    for (T* a = p->_parent; a; a = p->_parent) {
        std::swap(a->_edge_length, p->_edge_length);
        replaceByChild(a, p, prev);
        prev = a;
    }
    return p;
}

// Moves m, a proper ancestor of t, to be the last child of t; m's child on the
// path to t takes m's place.
template <class T>
void TreeManip<T>::rerootHelper(T* m, T* t) {
    assert(m);
    assert(t);
    T* x = t;
    while (x && x->_parent != m)
        x = x->_parent;
    assert(x != NULL);
    replaceByChild(m, x, t);
}

// x, a child of m, takes m's place; m becomes the last child of t.
template <class T>
void TreeManip<T>::replaceByChild(T* m, T* x, T* t) {
    T* m_left_child = m->_left_child;
    T* m_rSib = m->_right_sib;
    T* m_parent = m->_parent;
    // Saved now, because x's sibling link is overwritten below before x is taken out of m's list.
    T* x_rSib = x->_right_sib;
    T* x_lSib = nullptr;
    if (x != m_left_child) {
        x_lSib = m_left_child;
        while (x_lSib && x_lSib->_right_sib != x)
            x_lSib = x_lSib->_right_sib;
        assert(x_lSib != NULL);
    }

    if (m_parent) {
        if (m_parent->_left_child == m) {
            m_parent->_left_child = x;
        } else {
            T* m_lSib = m_parent->_left_child;
            while (m_lSib && m_lSib->_right_sib != m)
                m_lSib = m_lSib->_right_sib;
            assert(m_lSib != NULL);
            m_lSib->_right_sib = x;
        }
        x->_right_sib = m_rSib;
        x->_parent = m_parent;
        m->_parent = nullptr;
        // appendChild needs this null; when m is the root it is null already.
        m->_right_sib = nullptr;
    } else {
        assert(m_rSib == NULL);
        // m was the root, so x becomes the root.
        x->_parent = nullptr;
        x->_right_sib = nullptr;
    }

    if (x == m_left_child)
        m->_left_child = x_rSib;
    else
        x_lSib->_right_sib = x_rSib;

    appendChild(t, m);
}

// Leaves are written as taxon numbers; the outgroup of an unrooted tree comes
// first and the root's child is never annotated. No terminating ';'.
template <class T>
std::string TreeManip<T>::makeNewick(int precision, bool annotate) const {
    // The preorder must be current and not empty. With precision 0 and no annotation, a rooted
    // tree comes out as, for example, ((1,2),3).
    const auto& preorder = _tree->_preorder;
    std::string newick = "(";
    const T* first = preorder.front();
    if (!_tree->_is_rooted) {
        appendInteger(newick, first->_parent->_number + 1);
        if (precision != 0)
            appendEdge(newick, first->_edge_length, precision);
        newick += ',';
    }
    // The opening parenthesis of the root's child is already written, so the loop starts at the
    // second entry.
    int open_parens = 1;
    for (size_t i = 1; i < preorder.size(); ++i) {
        const T* nd = preorder[i];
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
        const T* anc = nd->_parent;
        if (!anc->_parent)
            return newick;
        // A last child closes its parent, and then each further ancestor that is a last child too,
        // until one has a right sibling or the root's child is closed.
        for (;;) {
            assert(anc);
            newick += ')';
            // Annotated nodes get their edge length even at precision 0, where 1.0 is written as
            // :1.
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

// Every leaf below one centre node; leaves linked in descending number order.
template <class T>
void TreeManip<T>::buildStarTree(unsigned nleaves, int root_at) {
    if (nleaves < 3)
        throw XQesta(boost::format("TreeManip<T>::buildStarTree expected splits to contain at least 3 taxa, but "
                                   "found %d instead") %
                     nleaves);
    // _tree must exist with _nleaves already set, since refreshPreorder reads it.
    auto& nodes = _tree->_nodes;
    nodes.clear();
    _tree->_preorder.clear();
    const bool rooted = root_at == 0;
    // Leaves room for the inner nodes added later: 5 unrooted leaves give 8 nodes, of which the
    // star uses 6; rooted, 10 and 7.
    nodes.resize(2 * nleaves - 2 + (rooted ? 2 : 0));
    _tree->_is_rooted = rooted;

    T* root = &nodes[0];
    root->_edge_length = 1.0;
    if (!rooted)
        root->_number = root_at - 1;
    T* centre = &nodes[1];
    centre->_parent = root;
    root->_left_child = centre;
    centre->_edge_length = 1.0;
    centre->_number = static_cast<int>(nleaves);

    // The root already holds the outgroup's number, so the loop skips it: 5 leaves with root_at 2
    // get 0, 2, 3 and 4 below the centre. In a rooted tree nleaves is never reached, so nothing is
    // skipped.
    const unsigned outgroup_index = rooted ? nleaves : static_cast<unsigned>(root_at - 1);
    unsigned curr_tip_number = 0;
    for (unsigned i = 2; i - 2 + (rooted ? 0 : 1) < nleaves; ++i) {
        if (curr_tip_number == outgroup_index)
            ++curr_tip_number;
        T* leaf = &nodes[i];
        leaf->_parent = centre;
        leaf->_right_sib = centre->_left_child;
        centre->_left_child = leaf;
        leaf->_edge_length = 1.0;
        leaf->_number = static_cast<int>(curr_tip_number++);
    }
    // When the outgroup is the last taxon, the loop ends before stepping over it, one short of
    // nleaves.
    assert(curr_tip_number == nleaves || root_at == static_cast<int>(nleaves));
    refreshPreorder(root);
}

// Starts from the star and adds one node per split, inside-out: sorted splits put
// every clade after its subsets.
template <class T>
void TreeManip<T>::buildFromSplitVector(const std::vector<Split>& split_vect, int root_at) {
    if (split_vect.empty())
        throw XQesta("Tried to build tree from zero-length split vector");
    _tree = std::make_shared<Tree<T>>();
    _tree->_is_rooted = root_at == 0;
    _tree->_nleaves = split_vect.front().ntax();
    if (_tree->_nleaves == 0)
        throw XQesta("Expecting splits in supplied split_vect to have at least 1 taxon");
    std::vector<Split> sorted = split_vect;
    const unsigned ntax = sorted.front().ntax();
    if (ntax <= 2)
        throw XQesta(boost::format("TreeManip<T>::buildFromSplitVector expected splits to contain at least 3 "
                                   "taxa, but found %d instead") %
                     ntax);
    std::sort(sorted.begin(), sorted.end());
    buildStarTree(ntax, root_at);

    // Index of the last node the star used: root, centre and the leaves below it.
    size_t curr_node_index = root_at == 0 ? ntax + 1 : ntax;
    T* centre = _tree->_preorder.front();
    T* root = centre->_parent;
    for (const Split& s : sorted) {
        // Such a split holds everything below the centre, and a node for it would leave the centre
        // with a single child.
        if (centre->_split.isSubsetOf(s))
            continue;
        assert(curr_node_index + 1 < _tree->_nodes.size());
        T* nd = &_tree->_nodes[++curr_node_index];
        nd->_edge_length = 1.0;
        nd->_comment = s.annotationComment();
        gatherSubsetsBelow(nd, s);
        // Larger clades come later in the order, so the new node goes directly below the centre
        // and may be moved under one of them afterwards.
        nd->_parent = centre;
        nd->_right_sib = centre->_left_child;
        centre->_left_child = nd;
        // The next split is compared with the splits and preorder of the tree as it now stands.
        refreshPreorder(root);
    }
}

// Walks the preorder and moves every node whose split lies inside s to the front
// of nd's children, skipping the moved node's subtree; a moved node without a
// right sibling ends the walk.
template <class T>
void TreeManip<T>::gatherSubsetsBelow(T* nd, const Split& s) {
    const auto& preorder = _tree->_preorder;
    for (size_t i = 0; i < preorder.size();) {
        T* node = preorder[i];
        if (!node->_split.isSubsetOf(s)) {
            ++i;
            continue;
        }
        // Read before detaching, which clears the link. The preorder vector itself stays unchanged
        // during the walk, so next is still found further on in it.
        T* next = node->_right_sib;
        detachFromParent(node);
        node->_parent = nd;
        node->_right_sib = nd->_left_child;
        nd->_left_child = node;
        // The parent is not inside s but shares taxa with it. With compatible splits s then lies
        // within the parent, so no later node can belong to it.
        if (!next)
            return;
        while (preorder[i] != next)
            ++i;
    }
}

// The template bodies are in this source file, so a tree of another node type needs its own
// instantiation here.
template class Tree<Node>;
template class TreeManip<Node>;

}  // namespace qesta
