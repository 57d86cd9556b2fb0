/*
 * Turns clade counts into information figures and lays them out as the report and details texts.
 * estimateInfo() sets up a QestaData record, walkClades() feeds it the counts and collects one
 * list entry per clade, and computeTopologyProbabilities() adds the topology figures.
 * saveInfoSummary() comes last, because its tables print what the earlier steps left in the
 * record. In the record's per-file arrays, positions 0 to n-1 belong to the n tree files and
 * position n to the merged sample.
 */
#include <algorithm>
#include <cassert>
#include <utility>

#include "append_format.hpp"
#include "qesta.hpp"

namespace qesta {

namespace {

// "Order of taxa in split representations:" and one line per taxon, by standard number.
std::string taxonListing(const std::map<std::string, unsigned>& taxon_number_map) {
    // The map runs in name order, but the listing must run by number. Pairs compare their number
    // first, so {A: 3, B: 1} lists B before A; the pointers avoid copying names.
    std::vector<std::pair<unsigned, const std::string*>> taxa;
    for (const auto& [name, number] : taxon_number_map)
        taxa.emplace_back(number, &name);
    std::sort(taxa.begin(), taxa.end());
    std::string text = "Order of taxa in split representations:\n";
    for (const auto& [number, name] : taxa)
        appendFormat(text, "%12u  %s\n", number, name->c_str());
    return text;
}

void appendDetailsHeader(std::string& details, unsigned ingroup, double prior_entropy) {
    details += "\nLindley Information\n";
    appendFormat(details, "  Number of taxa in ingroup: %u\n", ingroup);
    appendFormat(details, "  Total prior entropy: %.5f\n", prior_entropy);
    details +=
        "\nKey to columns:\n\n"
        "  treefile = file containing sampled trees from one data subset\n"
        "  trees    = number of trees sampled\n"
        "  K        = Kullback-Leibler divergence for current clade\n"
        "  p*       = marginal posterior probability of current clade\n"
        "  I        = information for current clade (p_C*KL_c)\n"
        "  Ipct     = information for current clade as percent of maximum information\n"
        "  D        = component of dissonance specific to current clade\n\n";
}

// Feeds every key to the record in key order: a clade key opens a clade, the
// conditional-clade keys after it belong to it. One list entry per clade.
void walkClades(const CCDMap& ccdmap, unsigned ntax, QestaData& info, std::string& details, CladeInfoList& clade_info) {
    // The three values are, by position, what the last report table prints as Ipct, D and w.
    // Sorting and the tables address them by these positions.
    auto finishClade = [&] {
        std::array<double, 3> values = info.finalizeClade(details);
        clade_info.push_back({info._clade.createPatternRepresentation(), values});
    };
    bool first = true;
    for (CCDMap::Id id : ccdmap.sortedIds()) {
        KeyView key{ccdmap.words(id), ccdmap.nsplits(id), ccdmap.nwords(), ntax};
        if (key.size() == 3) {
            info.conditionalClade(key, ccdmap.counts(id));
            continue;
        }
        // A clade is complete only when the next clade key turns up, and at the first key there is
        // none to finish. For the keys A, A's conditional clade, D, the calls are: open A, add to
        // A, finish A, open D.
        if (!first)
            finishClade();
        info.newClade(key, ccdmap.counts(id));
        first = false;
    }
    // No key follows the last clade, so it is finished here. This needs a map that is not empty,
    // as estimateInfo() asserts.
    finishClade();
}

// With no items the mean is 0 instead of a division by zero.
double mean(double sum, unsigned n) { return n ? sum / n : 0.0; }

void appendTotalsKey(std::string& report) {
    report +=
        "\nTotals\n\n"
        "Key to columns:\n"
        "  unique   = number of distinct tree topologies\n"
        "  coverage = Harvel (2013. Syst. Biol. 62:501\u2013511) estimated posterior coverage\n"
        "  H        = entropy of marginal prior tree topology distribution\n"
        "  H*       = entropy of marginal posterior tree topology distribution\n"
        "  I        = Lindley information (H - H*)\n"
        "  Ipct     = I expressed as percent of maximum (100*I/H)\n"
        "  D        = dissonance (merged H* - average H*)\n"
        "  Dpct     = D expressed as percent of maximum (100*D/(merged H*))\n\n";
}

// The totals table: one row per tree file, the average and, with two or more
// files, the merged row. Returns the merged Ipct.
double appendTotals(std::string& report, const QestaData& info) {
    const unsigned n = info._nsubsets;
    const double H = info._total_entropy;
    // The widest file name sets the first column. It is an int because the * in the format takes
    // an int argument.
    int W = 0;
    for (const std::string& name : info._tree_file_names)
        W = std::max(W, static_cast<int>(name.size()));

    appendTotalsKey(report);
    appendFormat(report, "%*s %12s %12s %12s %12s %12s %12s %12s %12s\n", W, "treefile", "unique", "coverage", "H",
                 "H*", "I", "Ipct", "D", "Dpct");
    double unique = 0.0, coverage = 0.0, Hstar = 0.0, I = 0.0, Ipct = 0.0;
    for (unsigned i = 0; i < n; ++i) {
        // The posterior entropy is not stored but derived as H - I: with H = 10 and I = 4, H* is 6
        // and Ipct is 40.
        const double file_I = info._total_I[i];
        appendFormat(report, "%*s %12ld %12.5f %12.5f %12.5f %12.5f %12.5f %12s %12s\n", W,
                     info._tree_file_names[i].c_str(), static_cast<long>(info._unique[i]), info._coverage[i], H,
                     H - file_I, file_I, 100.0 * file_I / H, "---", "---");
        unique += info._unique[i];
        coverage += info._coverage[i];
        Hstar += H - file_I;
        I += file_I;
        Ipct += 100.0 * file_I / H;
    }
    // The mean number of topologies is written in general notation (1.5, 3, 1.23457e+06).
    appendFormat(report, "%*s %12g %12.5f %12.5f %12.5f %12.5f %12.5f %12s %12s\n", W, "average", mean(unique, n),
                 mean(coverage, n), H, mean(Hstar, n), mean(I, n), mean(Ipct, n), "---", "---");

    const double merged_I = info._total_I[n];
    const double merged_Hstar = H - merged_I;
    const double merged_Ipct = 100.0 * merged_I / H;
    if (n >= 2) {
        const double D = merged_Hstar - mean(Hstar, n);
        const double Dpct = merged_Hstar > 0.0 ? 100.0 * D / merged_Hstar : 0.0;
        appendFormat(report, "%*s %12ld %12.5f %12.5f %12.5f %12.5f %12.5f %12.5f %12.5f\n", W, "merged",
                     static_cast<long>(info._unique[n]), info._coverage[n], H, merged_Hstar, merged_I, merged_Ipct, D,
                     Dpct);
    }
    return merged_Ipct;
}

// Clades by values[key], each with its percent share of the total, until the
// running share passes 95. Rows: the key value, share, running share, the
// value other, w and the pattern.
template <class Share>
void appendShareTable(std::string& report, CladeInfoList& clade_info, const char* title,
                      const std::array<const char*, 4>& names, unsigned key, unsigned other, Share share) {
    // This reorders the caller's list, so each table has to sort anew.
    sortCladeInfo(clade_info, key);
    report += title;
    appendFormat(report, "%12s %12s %12s %12s %12s %s\n", names[0], names[1], names[2], names[3], "w", "clade");
    double cum = 0.0;
    for (const CladeInfo& clade : clade_info) {
        const double part = share(clade.values[key]);
        cum += part;
        // The test comes before the row is written, so the clade that crosses the limit is left
        // out. Shares of 60, 30 and 8 run up to 60, 90 and 98, and two rows appear.
        if (cum > 95.0)
            break;
        appendFormat(report, "%12.5f %12.5f %12.5f %12.5f %12.5f %s\n", clade.values[key], part, cum,
                     clade.values[other], clade.values[2], clade.pattern.c_str());
    }
}

}  // namespace

void Qesta::estimateInfo(const CCDMap& ccdmap, std::string& report, std::string& details, CladeInfoList& clade_info) {
    startTimer();
    assert(ccdmap.size() > 0);
    clade_info.clear();
    const unsigned ntax = static_cast<unsigned>(_taxon_number_map.size());
    // Each 64-bit word holds 64 taxa: 64 taxa need one word, 65 need two.
    assert(ccdmap.nwords() == (ntax + 63) / 64);
    // In unrooted trees the outgroup taxon serves as the root and is not part of the ingroup, so
    // 10 taxa leave 9.
    const unsigned ingroup = _rooted ? ntax : ntax - 1;
    QestaData info(_tree_counts, _tree_file_names, ingroup, rootAt());
    // Must be set before the steps below, as computeTopologyProbabilities() reads it from the
    // record to decide on its listings.
    info._save_details = _save_details;

    report = taxonListing(_taxon_number_map);
    details = report;
    appendDetailsHeader(details, ingroup, info._total_entropy);
    walkClades(ccdmap, ntax, info, details, clade_info);
    // Fills in the unique counts and coverages that appendTotals() prints, so it has to run before
    // the summary.
    computeTopologyProbabilities(info, ccdmap, details);
    saveInfoSummary(info, report, clade_info);
    stopTimer();
}

void Qesta::saveInfoSummary(QestaData& info, std::string& report, CladeInfoList& clade_info) {
    const double merged_Ipct = appendTotals(report, info);
    if (info._nsubsets >= 2) {
        appendShareTable(report, clade_info, "\nClades sorted by merged info (top 95% shown):\n",
                         {"I", "Ipct", "cum. Ipct", "D"}, 0, 1,
                         [merged_Ipct](double Ipct) { return 100.0 * Ipct / merged_Ipct; });
        // Without any dissonance each share is 0, the running share stays at 0, and the table
        // lists all clades.
        const double total_D = info._total_D;
        appendShareTable(report, clade_info, "\nClades sorted by D (top 95% shown):\n",
                         {"D", "Dpct", "cum. Dpct", "Ipct"}, 1, 0,
                         [total_D](double D) { return total_D > 0.0 ? 100.0 * D / total_D : 0.0; });
    }
    // The last sort also fixes the order in which analyse() passes the list on. Clades below 0.5
    // are skipped in this table but stay in the list.
    sortCladeInfo(clade_info, 2);
    report += "\nClades sorted by merged clade posterior (w) (only those >= 50% shown):\n";
    appendFormat(report, "%12s %12s %12s %s\n", "w", "Ipct", "D", "clade");
    for (const CladeInfo& clade : clade_info)
        if (clade.values[2] >= 0.5)
            appendFormat(report, "%12.5f %12.5f %12.5f %s\n", clade.values[2], clade.values[0], clade.values[1],
                         clade.pattern.c_str());
}

}  // namespace qesta
