#include "summary/information.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>

#include "summary/subset_figures.hpp"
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
// key opens a clade, the conditional-clade keys after it belong to it. The first key
// is a clade's; the clades go to the places from first on, their splits and records.
void walkClades(const CCDMap& ccdmap, size_t begin, size_t end, unsigned ntax, QestaData& info, std::string& details,
                size_t first, Clades& clades) {
    const std::vector<CCDMap::Id>& ids = ccdmap.sortedIds();
    assert(begin < end && ccdmap.nsplits(ids[begin]) == 1);
    SubsetCountList counts;
    size_t place = first;
    for (size_t k = begin; k < end; ++k) {
        ccdmap.prefetchAhead(ids, k, end);
        KeyView key{ccdmap.words(ids[k]), ccdmap.nsplits(ids[k]), ccdmap.nwords(), ntax};
        counts.clear();
        ccdmap.forEachCount(ids[k], [&](unsigned subset, uint32_t count) {
            counts.push_back({subset, double(count)});
        });
        if (key.size() == 3) {
            info.conditionalClade(key, counts);
            continue;
        }
        if (k != begin) {
            clades.list[place] = info.finalizeClade(details, clades.splits[place]);
            ++place;
        }
        std::copy(key.words, key.words + key.nwords, clades.splits.words(place));
        info.newClade(key, counts);
    }
    clades.list[place] = info.finalizeClade(details, clades.splits[place]);
}

// The parts of the walk: where each begins, at a clade key, about kPart keys and counts
// apart (a key's work grows with the subsets that hold it), and the clades before it.
// The last entries are the end and the number of clades.
struct WalkParts {
    std::vector<size_t> starts;
    std::vector<size_t> firsts;
};
WalkParts walkParts(const CCDMap& ccdmap) {
    constexpr size_t kPart = 8192;
    const std::vector<CCDMap::Id>& ids = ccdmap.sortedIds();
    auto work = [&](size_t k) { return 1 + ccdmap.subsetsOf(ids[k]); };
    auto opens = [&](size_t k) { return ccdmap.nsplits(ids[k]) == 1; };
    WalkParts parts{partBounds(ids.size(), kPart, work, opens), {0}};
    for (size_t p = 1; p < parts.starts.size(); ++p) {
        size_t clades = parts.firsts.back();
        for (size_t k = parts.starts[p - 1]; k < parts.starts[p]; ++k)
            clades += opens(k);
        parts.firsts.push_back(clades);
    }
    return parts;
}

// A part of the walk, through a record of its own that logs the terms of its totals.
struct WalkPart {
    std::optional<QestaData> info;
    std::optional<SubsetFigures> figures;  // when the record keeps them
    std::string details;
};

// The walk in parts, a few at a time on several threads, each part's clades placed at
// once, its details, terms of the totals and figures per subset taken in order.
Clades walkClades(const CCDMap& ccdmap, unsigned ntax, QestaData& info, TextOut& details, unsigned threads) {
    const WalkParts walk = walkParts(ccdmap);
    const size_t nparts = walk.starts.size() - 1;
    const size_t nclades = walk.firsts.back();
    Clades clades{SplitBlock(nclades, ntax), CladeInfoList(nclades)};
    std::vector<WalkPart> parts(std::min<size_t>(nparts, size_t(2) * threads));
    for (size_t first = 0; first < nparts; first += parts.size()) {
        const size_t count = std::min(nparts - first, parts.size());
        parallelFor(count, threads, [&](size_t p, unsigned) {
            WalkPart& part = parts[p];
            part.info.emplace(info.partRecord());
            if (info._subset_figures) {
                part.figures.emplace(info._nsubsets);
                part.info->_subset_figures = &*part.figures;
            }
            walkClades(ccdmap, walk.starts[first + p], walk.starts[first + p + 1], ntax, *part.info, part.details,
                       walk.firsts[first + p], clades);
        });
        for (size_t p = 0; p < count; ++p) {
            WalkPart& part = parts[p];
            details.text() += part.details;
            part.details.clear();
            details.spill();
            info.addTerms(*part.info);
            if (part.figures)
                info._subset_figures->append(*part.figures);
        }
    }
    return clades;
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

void appendTotalsRow(std::string& report, int W, double H, const TotalsRow& row) {
    appendFormat(report, "%*s %12ld %12.5f %12.5f %12.5f %12.5f %12.5f %12s %12s\n", W, row.name.c_str(),
                 static_cast<long>(row.unique), row.coverage, H, row.Hstar, row.I, row.Ipct, "---", "---");
}

// The totals table: one row per tree file, the average and, with two or more files, the merged row.
void appendTotals(std::string& report, const Totals& totals) {
    int W = 0;
    for (const TotalsRow& row : totals.files)
        W = std::max(W, static_cast<int>(row.name.size()));
    const double H = totals.H;
    appendTotalsKey(report);
    appendFormat(report, "%*s %12s %12s %12s %12s %12s %12s %12s %12s\n", W, "treefile", "unique", "coverage", "H",
                 "H*", "I", "Ipct", "D", "Dpct");
    for (const TotalsRow& row : totals.files)
        appendTotalsRow(report, W, H, row);
    // The mean number of topologies is written in general notation (1.5, 3, 1.23457e+06).
    const TotalsRow& average = totals.average;
    appendFormat(report, "%*s %12g %12.5f %12.5f %12.5f %12.5f %12.5f %12s %12s\n", W, "average", average.unique,
                 average.coverage, H, average.Hstar, average.I, average.Ipct, "---", "---");
    const TotalsRow& merged = totals.merged;
    if (totals.files.size() >= 2)
        appendFormat(report, "%*s %12ld %12.5f %12.5f %12.5f %12.5f %12.5f %12.5f %12.5f\n", W, "merged",
                     static_cast<long>(merged.unique), merged.coverage, H, merged.Hstar, merged.I, merged.Ipct,
                     merged.D, merged.Dpct);
}

// Appends rows [0, n) of a table, each written by row(i, text), passed on as the text
// grows. Many rows are worked out in blocks on several threads, a few blocks at a time.
template <class Row>
void appendRows(TextOut& report, size_t n, unsigned threads, Row row) {
    constexpr size_t kBlock = 2048;
    if (n <= kBlock || threads <= 1) {
        for (size_t i = 0; i < n; ++i) {
            row(i, report.text());
            report.spill();
        }
        return;
    }
    const size_t nblocks = (n + kBlock - 1) / kBlock;
    std::vector<std::string> blocks(std::min<size_t>(nblocks, size_t(2) * threads));  // their room kept
    for (size_t wave = 0; wave < nblocks; wave += blocks.size()) {
        const size_t count = std::min(nblocks - wave, blocks.size());
        parallelFor(count, threads, [&](size_t b, unsigned) {
            std::string& text = blocks[b];
            const size_t first = (wave + b) * kBlock;
            const size_t end = std::min(n, first + kBlock);
            text.clear();
            row(first, text);
            text.reserve(text.size() * (end - first));  // the rows are about as long as the first
            for (size_t i = first + 1; i < end; ++i)
                row(i, text);
        });
        for (size_t b = 0; b < count; ++b) {
            report.text() += blocks[b];
            report.spill();
        }
    }
}

// Clades in order (places in the list) by one figure, each with its percent share of the
// total, until the running share passes 95.
template <class Share>
ShareTable selectShareTable(const CladeInfoList& clade_info, const std::vector<uint32_t>& order, const char* title,
                            const std::array<const char*, 4>& names, double CladeInfo::*figure,
                            double CladeInfo::*other, Share share) {
    ShareTable table{title, names, figure, other, {}};
    double cum = 0.0;
    for (uint32_t place : order) {
        const CladeInfo& clade = clade_info[place];
        const double part = share(clade.*figure);
        cum += part;
        if (cum > 95.0)
            break;
        table.rows.push_back({clade, part, cum});
    }
    return table;
}

// A row: each figure as "%12.5f " writes it, then the clade.
void appendRow(std::string& text, std::initializer_list<double> figures, SplitView clade) {
    for (double figure : figures) {
        appendFixed(text, figure, 12, 5);
        text += ' ';
    }
    clade.appendPattern(text);
    text += '\n';
}

// Rows: the figure, share, running share, the other figure, w and the clade.
void appendShareTable(TextOut& report, const ShareTable& table, unsigned threads) {
    report.text() += table.title;
    const auto& names = table.names;
    appendFormat(report.text(), "%12s %12s %12s %12s %12s %s\n", names[0], names[1], names[2], names[3], "w", "clade");
    appendRows(report, table.rows.size(), threads, [&](size_t i, std::string& text) {
        const ShareRow& row = table.rows[i];
        appendRow(text, {row.clade.*table.figure, row.share, row.cum, row.clade.*table.other, row.clade.w},
                  row.clade.split);
    });
}

void appendCladeTables(TextOut& report, const CladeTables& tables, unsigned threads) {
    for (const ShareTable& table : tables.shares)
        appendShareTable(report, table, threads);
    report.text() += "\nClades sorted by merged clade posterior (w) (only those >= 50% shown):\n";
    appendFormat(report.text(), "%12s %12s %12s %s\n", "w", "Ipct", "D", "clade");
    appendRows(report, tables.majority.size(), threads, [&](size_t i, std::string& text) {
        const CladeInfo& clade = tables.majority[i];
        appendRow(text, {clade.w, clade.ipct, clade.d}, clade.split);
    });
}

}  // namespace

Clades estimateInfo(const CCDMap& ccdmap, const TaxonTable& taxa, QestaData& info, TextOut& details, unsigned threads) {
    assert(ccdmap.size() > 0);
    const unsigned ntax = static_cast<unsigned>(taxa.size());
    assert(ccdmap.nwords() == splitWords(ntax));
    details.text() += taxonListing(taxa);
    appendDetailsHeader(details.text(), info._ingroup, info._total_entropy);
    return walkClades(ccdmap, ntax, info, details, threads);
}

std::string taxonListing(const TaxonTable& taxa) {
    std::string text = "Order of taxa in split representations:\n";
    for (const auto& [number, name] : taxa.byNumber())
        appendFormat(text, "%12u  %s\n", number, name.c_str());
    return text;
}

Totals computeTotals(const QestaData& info) {
    const unsigned n = info._nsubsets;
    const double H = info._total_entropy;
    Totals totals{H, {}, {"average", 0, 0, 0, 0, 0}, {"merged", 0, 0, 0, 0, 0}};
    TotalsRow sum{"", 0, 0, 0, 0, 0};
    for (unsigned i = 0; i < n; ++i) {
        const double I = info._total_I[i];
        const TotalsRow row{info._tree_file_names[i], info._unique[i], info._coverage[i], H - I, I, 100.0 * I / H};
        totals.files.push_back(row);
        sum.unique += row.unique;
        sum.coverage += row.coverage;
        sum.Hstar += row.Hstar;
        sum.I += row.I;
        sum.Ipct += row.Ipct;
    }
    totals.average = {"average",          mean(sum.unique, n), mean(sum.coverage, n),
                      mean(sum.Hstar, n), mean(sum.I, n),      mean(sum.Ipct, n)};
    const double merged_I = info._total_I[n];
    TotalsRow& merged = totals.merged;
    merged = {"merged", info._unique[n], info._coverage[n], H - merged_I, merged_I, mergedIpct(info)};
    merged.D = merged.Hstar - totals.average.Hstar;
    merged.Dpct = merged.Hstar > 0.0 ? 100.0 * merged.D / merged.Hstar : 0.0;
    return totals;
}

double mergedIpct(const QestaData& info) { return 100.0 * info._total_I[info._nsubsets] / info._total_entropy; }

CladeTables selectCladeTables(const QestaData& info, double merged_Ipct, CladeInfoList& clade_info, unsigned threads) {
    // Each table's order sorts the one before it, as stable sorts of the list would. The
    // rows by information are copied out while the other orders are found: the list is
    // only read until it is moved into the order by w.
    std::vector<uint32_t> order = listPlaces(clade_info);
    auto byW = [&] { order = sortedPlaces(clade_info, order, &CladeInfo::w); };
    CladeTables tables;
    if (info._nsubsets >= 2) {
        const std::vector<uint32_t> by_info = sortedPlaces(clade_info, order, &CladeInfo::ipct);
        const double total_D = info._total_D;
        tables.shares.resize(2);
        bothAtOnce(
            [&] {
                tables.shares[0] =
                    selectShareTable(clade_info, by_info, "\nClades sorted by merged info (top 95% shown):\n",
                                     {"I", "Ipct", "cum. Ipct", "D"}, &CladeInfo::ipct, &CladeInfo::d,
                                     [merged_Ipct](double Ipct) { return 100.0 * Ipct / merged_Ipct; });
            },
            [&] {
                order = sortedPlaces(clade_info, by_info, &CladeInfo::d);
                tables.shares[1] =
                    selectShareTable(clade_info, order, "\nClades sorted by D (top 95% shown):\n",
                                     {"D", "Dpct", "cum. Dpct", "Ipct"}, &CladeInfo::d, &CladeInfo::ipct,
                                     [total_D](double D) { return total_D > 0.0 ? 100.0 * D / total_D : 0.0; });
                byW();
            },
            threads);
    } else {
        byW();
    }
    moveToOrder(clade_info, order);
    for (const CladeInfo& clade : clade_info)
        if (clade.w >= 0.5)
            tables.majority.push_back(clade);
    return tables;
}

void saveInfoSummary(const InfoSummary& summary, TextOut& report, unsigned threads) {
    appendTotals(report.text(), summary.totals);
    appendCladeTables(report, summary.tables, threads);
}

}  // namespace qesta
