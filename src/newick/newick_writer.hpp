#pragma once

#include <string>

#include "tree/tree.hpp"

namespace qesta {

// Newick text of a tree: leaves as taxon numbers, edge lengths with precision
// decimals (none when 0), and, when annotate is set, each internal node's comment
// before its length. The outgroup of an unrooted tree comes first; the root's child
// is never annotated. No terminating ';'.
std::string makeNewick(const Tree<Node>& tree, int precision, bool annotate);

}  // namespace qesta
