#pragma once

#include <string>

#include "nexus/taxon_table.hpp"
#include "summary/clade_info.hpp"
#include "summary/consensus.hpp"
#include "tree/tree.hpp"
#include "tree/tree_manip.hpp"

namespace qesta {

// Gives every internal node of the tree the figures of its clade from clades (sorted
// by w; zeros for a clade they lack) and the annotation comment that carries them.
void annotateTree(Tree<Node>& tree, const CladeIndex& clades, unsigned threads = 1);

// The first tree of a NEXUS tree file over the run's taxa, rooted as root_at says and
// annotated from clades (on up to threads threads). Leaves the clades sorted by w.
TreeManip<Node>::TreeShPtr mappedTree(const std::string& mapto_file, TaxonTable& taxa, CladeInfoList& clades,
                                      int root_at, unsigned threads = 1);

// The mapped tree as Newick text.
std::string mapToTree(const std::string& mapto_file, TaxonTable& taxa, CladeInfoList& clades, int root_at,
                      unsigned threads = 1);

}  // namespace qesta
