/*
 * Writes the clade table as text, one row per clade. cladeSheet takes its rows from sheetClades,
 * which picks clades from the index without changing their order, and fills each from three
 * sources: the clade's record, cladeIC's search of the index, and the subset figures. The index
 * must be built on clades sorted by w, largest first, because both the row order and the IC rest
 * on it.
 */
#include "summary/clade_sheet.hpp"

#include <cassert>
#include <charconv>

namespace qesta {

namespace {

constexpr double kLeastW = 0.01;

// A field of the table: tabs and line ends would break its rows.
std::string field(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

void appendHeader(std::string& out, const std::vector<std::string>& file_names) {
    out += "clade\ttaxa\tw\tIpct\tD\tIC";
    for (const std::string& file : file_names)
        out += "\tp*:" + field(file) + "\tI:" + field(file);
    out += '\n';
}

// A tab and the clade's taxon names, comma-separated.
void appendTaxa(std::string& out, SplitView clade, const std::vector<std::string>& names) {
    char separator = '\t';
    for (unsigned t = 0; t < clade.ntax(); ++t) {
        if (clade.isBitSet(t)) {
            out += separator;
            out += names[t];
            separator = ',';
        }
    }
}

// A tab and the value with five decimals, as "%.5f" writes it.
void appendNumber(std::string& out, double value) {
    char digits[64];
    digits[0] = '\t';
    out.append(digits, std::to_chars(digits + 1, digits + sizeof digits, value, std::chars_format::fixed, 5).ptr);
}

}  // namespace

double cladeIC(SplitView clade, const CladeIndex& by_w) {
    // A copy, because setCladeFigures writes the figures into the split it is given.
    Split q = clade.toSplit();
    [[maybe_unused]] const bool found = setCladeFigures(q, by_w);
    assert(found);
    return q.shownIC();
}

CladeInfoList sheetClades(const CladeIndex& index, const CladeTables& tables) {
    const CladeInfoList& by_w = index.clades();
    std::vector<bool> shown(by_w.size(), false);
    // Every clade of the tables must be in the index: the position found is used unchecked.
    for (const ShareTable& table : tables.shares)
        for (const ShareRow& row : table.rows)
            shown[index.find(row.clade.split)] = true;
    // Going through the index rather than the tables lists a clade once, even when several tables
    // show it. One of w = 0.004 gets in only through a table, one of w = 0.01 by itself.
    CladeInfoList clades;
    for (size_t i = 0; i < by_w.size(); ++i)
        if (shown[i] || by_w[i].w >= kLeastW)
            clades.push_back(by_w[i]);
    return clades;
}

std::string cladeSheet(const CladeIndex& by_w, const CladeTables& tables, const SubsetFigures& figures,
                       const std::vector<std::string>& taxon_names, const std::vector<std::string>& file_names) {
    std::string out;
    appendHeader(out, file_names);
    std::vector<std::string> names;
    // Names are cleaned once here, not again for each clade that holds them.
    for (const std::string& name : taxon_names)
        names.push_back(field(name));
    for (const CladeInfo& clade : sheetClades(by_w, tables)) {
        out += clade.split.createPatternRepresentation();
        appendTaxa(out, clade.split, names);
        for (double value : {clade.w, clade.ipct, clade.d, cladeIC(clade.split, by_w)})
            appendNumber(out, value);
        const size_t row = figures.find(clade.split);
        assert(row != CladeIndex::npos);
        for (unsigned i = 0; i < figures.nsubsets(); ++i) {
            appendNumber(out, figures.p(row, i));
            appendNumber(out, figures.I(row, i));
        }
        out += '\n';
    }
    return out;
}

}  // namespace qesta
