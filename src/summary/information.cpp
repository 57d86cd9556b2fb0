#include "summary/information.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <iterator>
#include <optional>

#include "util/append_format.hpp"
#include "util/parallel.hpp"

namespace qesta {

namespace {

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

// Feeds the keys of positions [begin, end) of the key order to the record: a clade
// key opens a clade, the conditional-clade keys after it belong to it. One list entry
// per clade. The first key is a clade's.
void walkClades(const CCDMap& ccdmap, size_t begin, size_t end, unsigned ntax, QestaData& info, std::string& details,
                CladeInfoList& clade_info) {
    const std::vector<CCDMap::Id>& ids = ccdmap.sortedIds();
    assert(begin < end && ccdmap.nsplits(ids[begin]) == 1);
    SubsetCountList counts;
    for (size_t k = begin; k < end; ++k) {
        KeyView key{ccdmap.words(ids[k]), ccdmap.nsplits(ids[k]), ccdmap.nwords(), ntax};
        counts.clear();
        ccdmap.forEachCount(ids[k], [&](unsigned subset, uint32_t count) {
            counts.push_back({subset, double(count)});
        });
        if (key.size() == 3) {
            info.conditionalClade(key, counts);
            continue;
        }
        if (k != begin)
            clade_info.push_back(info.finalizeClade(details));
        info.newClade(key, counts);
    }
    clade_info.push_back(info.finalizeClade(details));
}

// Where the parts of the walk begin, each at a clade key, about kPart keys apart; the
// last entry is the end. The parts do not depend on the number of threads.
std::vector<size_t> partStarts(const CCDMap& ccdmap) {
    constexpr size_t kPart = 16384;
    const std::vector<CCDMap::Id>& ids = ccdmap.sortedIds();
    std::vector<size_t> starts{0};
    for (size_t k = kPart; k < ids.size(); k += kPart) {
        while (k < ids.size() && ccdmap.nsplits(ids[k]) != 1)
            ++k;
        if (k < ids.size())
            starts.push_back(k);
    }
    starts.push_back(ids.size());
    return starts;
}

// A part of the walk, through a copy of the record that logs the terms of its totals.
struct WalkPart {
    std::optional<QestaData> info;
    std::string details;
    CladeInfoList clades;
};

// The walk in parts, a few at a time on several threads, each part's clades, details
// and terms of the totals taken in order.
void walkClades(const CCDMap& ccdmap, unsigned ntax, QestaData& info, TextOut& details, CladeInfoList& clade_info,
                unsigned threads) {
    const std::vector<size_t> starts = partStarts(ccdmap);
    const size_t nparts = starts.size() - 1;
    std::vector<WalkPart> parts(std::min<size_t>(nparts, size_t(2) * threads));
    for (size_t first = 0; first < nparts; first += parts.size()) {
        const size_t count = std::min(nparts - first, parts.size());
        parallelFor(count, threads, [&](size_t p, unsigned) {
            WalkPart& part = parts[p];
            part.info.emplace(info);
            part.info->logTerms();
            walkClades(ccdmap, starts[first + p], starts[first + p + 1], ntax, *part.info, part.details, part.clades);
        });
        for (size_t p = 0; p < count; ++p) {
            WalkPart& part = parts[p];
            std::move(part.clades.begin(), part.clades.end(), std::back_inserter(clade_info));
            part.clades.clear();
            details.text() += part.details;
            part.details.clear();
            details.spill();
            info.addTerms(*part.info);
        }
    }
}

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
    int W = 0;
    for (const std::string& name : info._tree_file_names)
        W = std::max(W, static_cast<int>(name.size()));

    appendTotalsKey(report);
    appendFormat(report, "%*s %12s %12s %12s %12s %12s %12s %12s %12s\n", W, "treefile", "unique", "coverage", "H",
                 "H*", "I", "Ipct", "D", "Dpct");
    double unique = 0.0, coverage = 0.0, Hstar = 0.0, I = 0.0, Ipct = 0.0;
    for (unsigned i = 0; i < n; ++i) {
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

// Appends rows [0, n) of a table, each written by row(i, text), worked out in blocks
// on several threads.
template <class Row>
void appendRows(std::string& report, size_t n, unsigned threads, Row row) {
    constexpr size_t kBlock = 2048;
    std::vector<std::string> blocks((n + kBlock - 1) / kBlock);
    parallelFor(blocks.size(), threads, [&](size_t b, unsigned) {
        for (size_t i = b * kBlock; i < std::min(n, (b + 1) * kBlock); ++i)
            row(i, blocks[b]);
    });
    for (const std::string& block : blocks)
        report += block;
}

// Clades by one figure, each with its percent share of the total, until the running
// share passes 95. Rows: the figure, share, running share, the other figure, w and the clade.
template <class Share>
void appendShareTable(std::string& report, CladeInfoList& clade_info, const char* title,
                      const std::array<const char*, 4>& names, double CladeInfo::*figure, double CladeInfo::*other,
                      Share share, unsigned threads) {
    sortCladeInfo(clade_info, figure, threads);
    report += title;
    appendFormat(report, "%12s %12s %12s %12s %12s %s\n", names[0], names[1], names[2], names[3], "w", "clade");
    std::vector<double> parts, cums;
    double cum = 0.0;
    for (const CladeInfo& clade : clade_info) {
        const double part = share(clade.*figure);
        cum += part;
        if (cum > 95.0)
            break;
        parts.push_back(part);
        cums.push_back(cum);
    }
    appendRows(report, parts.size(), threads, [&](size_t i, std::string& text) {
        const CladeInfo& clade = clade_info[i];
        appendFormat(text, "%12.5f %12.5f %12.5f %12.5f %12.5f %s\n", clade.*figure, parts[i], cums[i], clade.*other,
                     clade.w, clade.split.createPatternRepresentation().c_str());
    });
}

// The report's clade tables; the clades are left sorted by w.
void appendCladeTables(std::string& report, const QestaData& info, double merged_Ipct, CladeInfoList& clade_info,
                       unsigned threads) {
    if (info._nsubsets >= 2) {
        appendShareTable(
            report, clade_info, "\nClades sorted by merged info (top 95% shown):\n", {"I", "Ipct", "cum. Ipct", "D"},
            &CladeInfo::ipct, &CladeInfo::d, [merged_Ipct](double Ipct) { return 100.0 * Ipct / merged_Ipct; },
            threads);
        const double total_D = info._total_D;
        appendShareTable(
            report, clade_info, "\nClades sorted by D (top 95% shown):\n", {"D", "Dpct", "cum. Dpct", "Ipct"},
            &CladeInfo::d, &CladeInfo::ipct, [total_D](double D) { return total_D > 0.0 ? 100.0 * D / total_D : 0.0; },
            threads);
    }
    sortCladeInfo(clade_info, &CladeInfo::w, threads);
    report += "\nClades sorted by merged clade posterior (w) (only those >= 50% shown):\n";
    appendFormat(report, "%12s %12s %12s %s\n", "w", "Ipct", "D", "clade");
    size_t shown = 0;  // sorted by w: those shown come first
    while (shown < clade_info.size() && clade_info[shown].w >= 0.5)
        ++shown;
    appendRows(report, shown, threads, [&](size_t i, std::string& text) {
        const CladeInfo& clade = clade_info[i];
        appendFormat(text, "%12.5f %12.5f %12.5f %s\n", clade.w, clade.ipct, clade.d,
                     clade.split.createPatternRepresentation().c_str());
    });
}

}  // namespace

CladeInfoList estimateInfo(const CCDMap& ccdmap, const TaxonTable& taxa, QestaData& info, TextOut& details,
                           unsigned threads) {
    assert(ccdmap.size() > 0);
    const unsigned ntax = static_cast<unsigned>(taxa.size());
    assert(ccdmap.nwords() == (ntax + 63) / 64);
    details.text() += taxonListing(taxa);
    appendDetailsHeader(details.text(), info._ingroup, info._total_entropy);
    CladeInfoList clade_info;
    walkClades(ccdmap, ntax, info, details, clade_info, threads);
    return clade_info;
}

std::string taxonListing(const TaxonTable& taxa) {
    std::string text = "Order of taxa in split representations:\n";
    for (const auto& [number, name] : taxa.byNumber())
        appendFormat(text, "%12u  %s\n", number, name.c_str());
    return text;
}

void saveInfoSummary(const QestaData& info, std::string& report, CladeInfoList& clades, unsigned threads) {
    const double merged_Ipct = appendTotals(report, info);
    appendCladeTables(report, info, merged_Ipct, clades, threads);
}

}  // namespace qesta
