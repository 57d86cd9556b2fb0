#pragma once

#include <string>

#include "count/ccdmap.hpp"
#include "nexus/taxon_table.hpp"
#include "summary/clade_info.hpp"
#include "summary/clade_record.hpp"

namespace qesta {

// Walks the clade map in key order, one clade at a time, through info: every clade's
// information and dissonance, and the totals in info. Returns every clade with its
// merged figures. details gets the taxon listing, the key and, when info asks for
// details, every informative clade's block.
CladeInfoList estimateInfo(const CCDMap& ccdmap, const TaxonTable& taxa, QestaData& info, std::string& details);

// The report's information text: the taxon listing, the totals table and the clade
// tables (which leave clades sorted by w).
std::string informationReport(const TaxonTable& taxa, const QestaData& info, CladeInfoList& clades);

}  // namespace qesta
