#pragma once

#include <string>
#include <vector>

#include "count/subset_topologies.hpp"
#include "summary/ccd_terms.hpp"
#include "summary/clade_record.hpp"
#include "util/text_out.hpp"

namespace qesta {

// The distinct topologies of each subset's table and of their union, with their
// probabilities under the sample's conditional clade distribution: info gets the
// number of each and their coverage; listing, when info asks for details, every
// topology. The tables are freed once their topologies are in key order. The work
// is shared among up to threads threads; the figures do not depend on them.
void computeTopologyProbabilities(QestaData& info, CcdTerms& terms, std::vector<SubsetTopologies> tables, unsigned ntax,
                                  TextOut& listing, unsigned threads);

}  // namespace qesta
