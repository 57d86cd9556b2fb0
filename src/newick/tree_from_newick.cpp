/*
 * Fills a tree from Newick text and roots it. A tree already held is tried first, which saves
 * counting leaves; if that attempt declines or throws XQesta, the leaves are counted, the nodes
 * prepared and the text read again. The result is then rerooted at the outgroup, if there is one,
 * and its preorder refreshed. An XQesta from the counted way or from rooting clears the tree
 * before it goes on to the caller.
 */
#include "newick/tree_from_newick.hpp"

#include <cassert>
#include <memory>

#include <boost/format.hpp>

#include "newick/newick_reader.hpp"
#include "newick/newick_scan.hpp"
#include "util/error.hpp"

namespace qesta {

namespace {

bool hasExactlyTwoChildren(const Node& nd) {
    return nd._left_child && nd._left_child->_right_sib && !nd._left_child->_right_sib->_right_sib;
}

void resetNodes(Tree<Node>& tree) {
    for (Node& nd : tree._nodes) {
        nd.Node::clear();
        nd._number = static_cast<int>(tree._nleaves);  // no leaf has this number
    }
}

// Reads into the present tree of the same rootedness without counting leaves
// first, where the count could only confirm the tree's size. False when the
// description is to be read the counted way (the nodes are then prepared again).
bool readUncounted(TreeManip<Node>& tm, const std::string& newick, int root_at, bool keep_values, Split& taxa_seen) {
    if (!tm._tree || tm._tree->_is_rooted != (root_at == 0))
        return false;
    resetNodes(*tm._tree);
    try {
        return NewickReader<Node>(*tm._tree, newick, taxa_seen, true, keep_values).read();
    } catch (const XQesta&) {
        // The error can be dropped here because the counted way reads the same text again and
        // raises its own.
        return false;
    }
}

void rootNewickTree(TreeManip<Node>& tm, int root_at) {
    Node* root = &tm._tree->_nodes[0];
    if (root_at != 0) {
        // Taxon numbers start at 1, node numbers at 0: with 5 leaves, root_at 5 gives outgroup 4,
        // the highest accepted, while 6 or a negative value throws.
        int outgroup = root_at - 1;
        if (outgroup < 0 || outgroup >= static_cast<int>(tm._tree->_nleaves))
            throw XQesta(boost::format("no node found with index equal to %d (the outgroup, taxon %d, is not one of "
                                       "the %d taxa)") %
                         outgroup % root_at % tm._tree->_nleaves);
        if (hasExactlyTwoChildren(*root))
            throw XQesta(
                "Tree description looks rooted: its outermost node has two children, so rerooting at "
                "the outgroup would leave a node with one child (read rooted trees with --rooted, or "
                "--maptorooted for the tree to map onto)");
        root = tm.rerootAtNodeNumber(outgroup);
    }
    tm.refreshPreorder(root);
}

void build(TreeManip<Node>& tm, const std::string& newick, int root_at, bool keep_values) {
    try {
        Split taxa_seen;  // taxa met by the reader so far
        if (!readUncounted(tm, newick, root_at, keep_values, taxa_seen)) {
            prepareNewickTree(tm, countNewickLeaves(newick), root_at == 0);
            NewickReader<Node>(*tm._tree, newick, taxa_seen, false, keep_values).read();
        }
        rootNewickTree(tm, root_at);
    } catch (const XQesta&) {
        tm.clear();
        throw;
    }
}

}  // namespace

void buildFromNewick(TreeManip<Node>& tm, const std::string& newick, int root_at) { build(tm, newick, root_at, true); }

void buildTopologyFromNewick(TreeManip<Node>& tm, const std::string& newick, int root_at) {
    build(tm, newick, root_at, false);
}

void prepareNewickTree(TreeManip<Node>& tm, unsigned nleaves, bool rooted) {
    if (nleaves == 0)
        throw XQesta("Expecting newick tree description to have at least 1 leaf");
    if (nleaves == 1)
        throw XQesta("Tree description has a single leaf");
    // Rooted, 4 leaves take 8 nodes: 3 inner nodes and a root above them. Unrooted they take 6, as
    // one leaf serves as the root and 2 nodes are inner. The check for 0 leaves keeps the unsigned
    // subtraction from wrapping.
    unsigned num_nodes = rooted ? 2 * nleaves : 2 * nleaves - 2;
    auto& tree = tm._tree;
    // A tree kept from an earlier description must agree in rootedness and leaf count, so its
    // nodes are reused without resizing.
    if (tree) {
        if (tree->_is_rooted != rooted)
            throw XQesta(boost::format("Tree description is read as %s, but earlier trees were %s") %
                         (rooted ? "rooted" : "unrooted") % (rooted ? "unrooted" : "rooted"));
        if (tree->_nleaves != nleaves)
            throw XQesta(boost::format("Tree description has %d leaves but earlier trees had %d") % nleaves %
                         tree->_nleaves);
        assert(tree->_nodes.size() == num_nodes);
    } else {
        tree = std::make_shared<Tree<Node>>();
        tree->_nleaves = nleaves;
        tree->_nodes.resize(num_nodes);
    }
    tree->_is_rooted = rooted;
    // Comes after _nleaves is set, since the reset numbers every node with it.
    resetNodes(*tree);
}

void checkTaxonCount(const Tree<Node>& tree, std::size_t ntax, const std::string& file_name) {
    if (tree._nleaves != ntax)
        throw XQesta(boost::format("A tree description in file %s has %d taxa, but the tree files define %d") %
                     file_name % tree._nleaves % ntax);
}

}  // namespace qesta
