#pragma once

#include <cstddef>
#include <string>

#include "tree/tree.hpp"
#include "tree/tree_manip.hpp"
#include "util/error.hpp"

namespace qesta {

// Building trees from Newick descriptions into the tree of a TreeManip, rooted as
// root_at says (0: rooted, else at the leaf of the outgroup's taxon number). The
// present tree and its nodes are reused for every description of its size and
// rootedness. Any error drops the tree.

// A description with one node more than an unrooted tree holds, shaped as a rooted
// binary tree of its leaves: read as unrooted, it was most likely rooted.
class XLooksRooted : public XQesta {
public:
    using XQesta::XQesta;
};

void buildFromNewick(TreeManip<Node>& tm, const std::string& newick, int root_at);
// As buildFromNewick, for trees only counted: edge lengths and leaf names are left unset.
void buildTopologyFromNewick(TreeManip<Node>& tm, const std::string& newick, int root_at);
// Readies the tree for descriptions of nleaves leaves, as one read before leaves it:
// a description of another size or rootedness is then refused as unlike earlier trees.
void prepareNewickTree(TreeManip<Node>& tm, unsigned nleaves, bool rooted);
// A tree read from a file must hold every taxon of the run.
void checkTaxonCount(const Tree<Node>& tree, std::size_t ntax, const std::string& file_name);

}  // namespace qesta
