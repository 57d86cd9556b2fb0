/*
 * Builds a tree from a set of clades, reroots trees by relinking their nodes, and derives
 * preorder, internal numbers and splits from the links. buildFromSplitVector makes a star tree,
 * lets adoptTops group its nodes clade by clade, then relinks the centre and ends in
 * refreshPreorder. Nodes live by value in one vector and point at each other, so that vector must
 * keep its size once buildStarTree has set it.
 */
#include "tree/tree_manip.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <functional>
#include <utility>

#include <boost/format.hpp>

#include "util/error.hpp"

namespace qesta {

namespace {

// The child's own _right_sib is left as it is, so it must be null on entry or the child would
// bring its old siblings along.
template <class T>
void appendChild(T* parent, T* child) {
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

}  // namespace

// Walks down from the root's single child, then goes through the preorder backwards so that a
// node's split is complete before it is added to its parent's. Leaves must already carry their
// taxon index in _number; internal nodes are renumbered. The root's split ends up with the taxa
// below it, without the root leaf's own.
template <class T>
void TreeManip<T>::refreshPreorder(T* root) {
    auto& preorder = _tree->_preorder;
    preorder.clear();
    if (!_tree->_nodes.empty())
        preorder.reserve(_tree->_nodes.size() - 1);
    if (!root)
        return;

    T* first_preorder = root->_left_child;
    assert(first_preorder->_right_sib == 0);
    for (T* nd = first_preorder; nd;) {
        preorder.push_back(nd);
        if (nd->_left_child) {
            nd = nd->_left_child;
            continue;
        }
        assert(nd->_number >= 0);
        // Climbs to the nearest ancestor with a sibling still to visit. Past the root nd becomes
        // null, which ends the walk.
        while (nd && !nd->_right_sib)
            nd = nd->_parent;
        if (nd)
            nd = nd->_right_sib;
    }

    const unsigned nleaves = _tree->_nleaves;
    // With 5 leaves, internal nodes count from 5 if unrooted and from 6 if rooted; the root's
    // child, met last, gets the highest number.
    unsigned next = nleaves + (_tree->_is_rooted ? 1 : 0);
    for (auto it = preorder.rbegin(); it != preorder.rend(); ++it) {
        T* nd = *it;
        T* parent = nd->_parent;
        assert(parent);
        // Going backwards, the last sibling comes first, so the parent's split is cleared once,
        // before any child adds its taxa.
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

// Makes the leaf p the root by moving it up one ancestor at a time, which reverses the path: the
// chain r, a, p from the root down becomes p, a, r. Other subtrees stay attached where they were.
// Preorder, internal numbers and splits remain stale until refreshPreorder runs on the returned
// node.
template <class T>
T* TreeManip<T>::rerootAtNodeNumber(int number) {
    auto& nodes = _tree->_nodes;
    auto found = std::find_if(nodes.begin(), nodes.end(), [number](const T& nd) { return nd._number == number; });
    if (found == nodes.end())
        throw XQesta(boost::format("no node found with index equal to %d") % number);
    T* p = &*found;
    if (p->_left_child && p->_parent)  // the root leaf of an unrooted tree has a child
        throw XQesta(boost::format("cannot currently root trees at internal nodes (e.g. node %d)") % (p->_number + 1));
    // p is always the child of a on the path to prev, so it need not be searched for.
    T* prev = p;
    for (T* a = p->_parent; a; a = p->_parent) {
        // An edge length is kept at the lower end of its edge, and reversing the path swaps the
        // ends. With lengths p 1, a 2 and r 3, the swaps leave a 1, r 2 and p 3.
        std::swap(a->_edge_length, p->_edge_length);
        replaceByChild(a, p, prev);
        prev = a;
    }
    return p;
}

// x, a child of m, takes m's place; m becomes the last child of t.
template <class T>
void TreeManip<T>::replaceByChild(T* m, T* x, T* t) {
    // These links are read before any is overwritten, because x's sibling pointer is about to
    // change and is still needed to close the gap in m's child list.
    T* m_left_child = m->_left_child;
    T* m_rSib = m->_right_sib;
    T* m_parent = m->_parent;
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
        m->_right_sib = nullptr;
    } else {
        assert(m_rSib == NULL);
        x->_parent = nullptr;
        x->_right_sib = nullptr;
    }

    if (x == m_left_child)
        m->_left_child = x_rSib;
    else
        x_lSib->_right_sib = x_rSib;

    // This has to come last: by now m has no parent or sibling and no longer lists x, so hanging
    // it under t, which may be x itself, makes no cycle.
    appendChild(t, m);
}

// Every leaf below one centre node; leaves linked in descending number order.
template <class T>
void TreeManip<T>::buildStarTree(unsigned nleaves, int root_at) {
    if (nleaves < 3)
        throw XQesta(boost::format("TreeManip<T>::buildStarTree expected splits to contain at least 3 taxa, but "
                                   "found %d instead") %
                     nleaves);
    auto& nodes = _tree->_nodes;
    nodes.clear();
    _tree->_preorder.clear();
    const bool rooted = root_at == 0;
    // Room for a fully resolved tree, so that later nodes need no reallocation: 5 leaves take 8
    // nodes unrooted, and 10 rooted, where the root is an extra node rather than a leaf.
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

    // root_at counts taxa from 1, and 0 asks for a rooted tree. The root's taxon is skipped among
    // the tips; a rooted tree uses nleaves, which no tip reaches.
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
    // When the last taxon is the root, the loop ends before skipping it, so the count stops at
    // nleaves - 1.
    assert(curr_tip_number == nleaves || root_at == static_cast<int>(nleaves));
    refreshPreorder(root);
}

// Starts from the star and adds one node per split, inside-out: sorted splits put
// every clade after its subsets. The splits must be compatible.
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

    // Index of the last node the star used; the loop below increments it before taking a node.
    size_t curr_node_index = root_at == 0 ? ntax + 1 : ntax;
    T* centre = _tree->_preorder.front();
    // The outermost node so far that holds each taxon; none for the root leaf.
    std::vector<T*> top(ntax, nullptr);
    // Read the star's sibling links now, since adoptTops overwrites them.
    for (T* leaf = centre->_left_child; leaf; leaf = leaf->_right_sib)
        top[static_cast<unsigned>(leaf->_number)] = leaf;
    for (const Split& s : sorted) {
        // A split with all the centre's taxa adds no node, as the centre already stands for that
        // clade.
        if (centre->_split.isSubsetOf(s))
            continue;
        assert(curr_node_index + 1 < _tree->_nodes.size());
        T* nd = &_tree->_nodes[++curr_node_index];
        nd->_edge_length = 1.0;
        nd->_comment = s.annotationComment();
        // Provisional: a later, larger split that contains this one makes its own node the parent.
        nd->_parent = centre;
        adoptTops(nd, s, top);
    }
    linkChildrenOf(centre);
    refreshPreorder(centre->_parent);
}

// The outermost nodes that hold the taxa of s become nd's children, in the order of
// the nodes, and nd holds those taxa from now on.
template <class T>
void TreeManip<T>::adoptTops(T* nd, const Split& s, std::vector<T*>& top) {
    std::vector<T*> children;
    const std::vector<uint64_t>& words = s.words();
    for (size_t i = 0; i < words.size(); ++i)
        for (uint64_t word = words[i]; word != 0; word &= word - 1) {
            // A clade gathered earlier is the holder of each of its taxa, so it can be pushed
            // several times. The root leaf's entry is null and is passed over.
            T*& holder = top[i * 64 + static_cast<unsigned>(__builtin_ctzll(word))];
            if (holder)
                children.push_back(std::exchange(holder, nd));
        }
    // Sorting brings repeats together for unique, and the descending order offsets the prepending
    // below: holders at nodes 7, 7 and 2 become 7, 2 and are linked as 2, then 7.
    std::sort(children.begin(), children.end(), std::greater<>());
    children.erase(std::unique(children.begin(), children.end()), children.end());
    for (T* child : children) {
        child->_parent = nd;
        child->_right_sib = nd->_left_child;
        nd->_left_child = child;
    }
}

// Links the nodes whose parent is parent as its children, the last node first.
template <class T>
void TreeManip<T>::linkChildrenOf(T* parent) {
    parent->_left_child = nullptr;
    // Rebuilds the list from the parent pointers, which adoptTops keeps current. Unused nodes have
    // a null parent and are not picked up.
    for (T& nd : _tree->_nodes) {
        if (nd._parent != parent)
            continue;
        nd._right_sib = parent->_left_child;
        parent->_left_child = &nd;
    }
}

template class Tree<Node>;
// The member bodies are in this source file, so a node type other than Node needs its own
// instantiation here.
template class TreeManip<Node>;

}  // namespace qesta
