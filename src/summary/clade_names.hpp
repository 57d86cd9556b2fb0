#pragma once

#include <string>
#include <vector>

#include "nexus/taxon_table.hpp"
#include "tree/split.hpp"

namespace qesta {

// The taxon names by taxon index (standard number - 1).
std::vector<std::string> taxonNames(const TaxonTable& taxa);

// The names of a clade's taxa, in taxon order.
std::vector<std::string> cladeTaxa(const Split& clade, const std::vector<std::string>& names);

}  // namespace qesta
