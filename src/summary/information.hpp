#pragma once

#include <array>
#include <string>
#include <vector>

#include "count/ccdmap.hpp"
#include "nexus/taxon_table.hpp"
#include "summary/clade_info.hpp"
#include "summary/clade_record.hpp"
#include "util/text_out.hpp"

namespace qesta {

// Walks the clade map in key order, one clade at a time, through info: every clade's
// information and dissonance, and the totals in info. Returns every clade with its
// merged figures, in key order, and the block of their splits. details gets the taxon
// listing, the key and, when info asks for details, every informative clade's block.
// The walk is shared among up to threads threads; the figures do not depend on them.
Clades estimateInfo(const CCDMap& ccdmap, const TaxonTable& taxa, QestaData& info, TextOut& details, unsigned threads);

// "Order of taxa in split representations:" and one line per taxon, by standard number.
std::string taxonListing(const TaxonTable& taxa);

// A row of the totals table. D and Dpct: merged row only.
struct TotalsRow {
    std::string name;
    double unique, coverage, Hstar, I, Ipct;
    double D = 0.0, Dpct = 0.0;
};

// The totals table: H, a row per tree file, their average and the merged row (shown
// with two or more files).
struct Totals {
    double H;
    std::vector<TotalsRow> files;
    TotalsRow average;
    TotalsRow merged;
};
Totals computeTotals(const QestaData& info);
// The merged row's Ipct, from the walk alone.
double mergedIpct(const QestaData& info);

// A clade of a table that ranks clades by a figure, with its percent share of the
// figure's total and the running share.
struct ShareRow {
    CladeInfo clade;
    double share, cum;
};
struct ShareTable {
    const char* title;
    std::array<const char*, 4> names;  // of the figure, share, running share and other figure
    double CladeInfo::*figure;
    double CladeInfo::*other;
    std::vector<ShareRow> rows;
};

// The report's clade tables: by merged information and by D (top 95%; with two or more
// subsets only), and the clades of w >= 0.5, by w.
struct CladeTables {
    std::vector<ShareTable> shares;
    CladeInfoList majority;
};
// Leaves the clades sorted by w; works on two threads when threads > 1.
CladeTables selectCladeTables(const QestaData& info, double merged_Ipct, CladeInfoList& clades, unsigned threads = 1);

struct InfoSummary {
    Totals totals;
    CladeTables tables;
};
// Appends the totals table and the clade tables to the report, passed on as it grows;
// the rows are written on up to threads threads.
void saveInfoSummary(const InfoSummary& summary, TextOut& report, unsigned threads);

}  // namespace qesta
