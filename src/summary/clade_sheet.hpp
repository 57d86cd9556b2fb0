#pragma once

#include <string>
#include <vector>

#include "summary/clade_info.hpp"
#include "summary/consensus.hpp"
#include "summary/information.hpp"
#include "summary/subset_figures.hpp"

namespace qesta {

// The IC of a clade as the tree files give it, from the clades sorted by w: against the
// first less probable clade that conflicts with it; 1 once its w reaches 1.
double cladeIC(SplitView clade, const CladeIndex& by_w);

// The clades of the clade table: every clade of w >= 0.01 and every clade of the
// report's tables, most probable first.
CladeInfoList sheetClades(const CladeIndex& by_w, const CladeTables& tables);

// The text of the clade table (PREFIX-clades.tsv): tab-separated, one header row;
// clade, taxa, w, Ipct, D, IC and for each subset p*:FILE and I:FILE.
std::string cladeSheet(const CladeIndex& by_w, const CladeTables& tables, const SubsetFigures& figures,
                       const std::vector<std::string>& taxon_names, const std::vector<std::string>& file_names);

}  // namespace qesta
