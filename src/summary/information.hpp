#pragma once

#include <string>

#include "count/ccdmap.hpp"
#include "nexus/taxon_table.hpp"
#include "summary/clade_info.hpp"
#include "summary/clade_record.hpp"
#include "util/text_out.hpp"

namespace qesta {

// Walks the clade map in key order, one clade at a time, through info: every clade's
// information and dissonance, and the totals in info. Returns every clade with its
// merged figures. details gets the taxon listing, the key and, when info asks for
// details, every informative clade's block. The walk is shared among up to threads
// threads; the figures do not depend on them.
CladeInfoList estimateInfo(const CCDMap& ccdmap, const TaxonTable& taxa, QestaData& info, TextOut& details,
                           unsigned threads);

// "Order of taxa in split representations:" and one line per taxon, by standard number.
std::string taxonListing(const TaxonTable& taxa);

// Appends the totals table and the clade tables to the report (the clades are left sorted
// by w); the rows are written on up to threads threads.
void saveInfoSummary(const QestaData& info, std::string& report, CladeInfoList& clades, unsigned threads);

}  // namespace qesta
