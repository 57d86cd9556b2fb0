#pragma once

#include <string>
#include <vector>

#include "tree/split.hpp"

namespace qesta {

// A clade named by its taxa for a figure: up to three names in full ("Homo, Pan,
// Gorilla"), more as the first and last with their number ("Cebus ... Ateles (4 taxa)"),
// in the order of rank (a taxon's place among the tree's tips); long names cut short.
std::string cladeLabel(const Split& clade, const std::vector<std::string>& names, const std::vector<unsigned>& rank);

}  // namespace qesta
