/*
 * Builds the whole page as one string, from the head with its style sheet to the closing tags.
 * htmlPage appends in page order: the facts of the run, the figures under their notes, then the
 * clade tables. The helpers write to that same string, so the order of calls is the order on the
 * page. File, option and taxon names pass through escapeMarkup, while the SVG goes in as it is,
 * being markup already.
 */
#include "page/html_page.hpp"

#include <boost/algorithm/string/join.hpp>

#include "draw/clade_label.hpp"
#include "page/markup.hpp"
#include "summary/clade_names.hpp"
#include "util/append_format.hpp"

namespace qesta {

namespace {

// Applies to each table on its own. The row loops stop at it and TableWriter::close tests against
// it, so both must use the same limit for the note to be true.
constexpr size_t kMostTableRows = 100;

constexpr const char* kStyle = R"(<style>
body{font-family:'DejaVu Sans',Verdana,Arial,sans-serif;color:#222;background:#fff;margin:2em auto;max-width:70em;
padding:0 1em;line-height:1.4}
h1{font-size:1.5em;margin-bottom:0.2em}h2{font-size:1.2em;margin-top:2em;border-bottom:1px solid #ddd}
table{border-collapse:collapse;margin:0.5em 0;font-size:0.9em}
th,td{padding:0.15em 0.6em;border-bottom:1px solid #eee;text-align:left;vertical-align:top}
td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.facts{display:flex;flex-wrap:wrap;gap:0 3em;align-items:flex-start}.figure{overflow-x:auto;margin:0.5em 0}.note{color:#555;max-width:50em}
ol.taxa{columns:14em;font-size:0.9em}
@media print{body{margin:0;max-width:none}.figure{overflow:visible}h2{break-after:avoid}svg{max-width:100%;height:auto}}
</style>
)";

// What each figure shows and how to read it.
const char* figureNote(const std::string& name) {
    if (name == "subsets")
        return "Lindley information I of each subset's posterior (and Ipct, its percentage of the prior "
               "entropy), their average and that of the merged sample; D, the dissonance, is how much "
               "less the merged sample says than the subsets on average (Dpct: percentage of the merged H*).";
    if (name == "heatmap")
        return "One row per clade of the consensus tree, in the order of its tips, then the clades of the "
               "dissonance table that the tree lacks; one column per subset, coloured by that subset's "
               "posterior p* of the clade (the value shows on pointing at a cell). Below a clade, in italics, "
               "the clades that conflict with it and reach p* 0.2 in some subset: what the subsets hold "
               "instead.";
    // The fallback for names other than the two above, which serves both tree and mapped. A new
    // kind of figure needs its own branch, or it gets this note on cladograms.
    return "A rectangular cladogram; beside each clade its merged posterior P, information I (Ipct), "
           "dissonance D and internode certainty IC. With two or more subsets the mark of a clade is coloured by "
           "D (blue: none, red: the tree's largest); pointing at it shows the clade's taxa and figures in full.";
}

void appendHeader(std::string& out, const RunFacts& facts) {
    out += "<h1>qesta " + escapeMarkup(facts.version) + "</h1>\n<div class=\"facts\">\n<table>\n";
    out += "<tr><th>tree file</th><th>trees read</th></tr>\n";
    // files and trees run in parallel, so trees needs an entry for each file.
    for (size_t i = 0; i < facts.files.size(); ++i)
        out += "<tr><td>" + escapeMarkup(facts.files[i]) + "</td><td class=\"n\">" + std::to_string(facts.trees[i]) +
               "</td></tr>\n";
    out += "</table>\n<table>\n<tr><th>option</th><th>value</th></tr>\n";
    for (const auto& [name, value] : facts.options)
        out += "<tr><td>" + escapeMarkup(name) + "</td><td>" + escapeMarkup(value) + "</td></tr>\n";
    out += "</table>\n</div>\n<p>" + std::to_string(facts.taxa.size()) +
           " taxa, in the order of the report's patterns:</p>\n";
    out += "<ol class=\"taxa\">\n";
    for (const std::string& taxon : facts.taxa)
        out += "<li>" + escapeMarkup(taxon) + "</li>\n";
    out += "</ol>\n";
}

void appendCell(std::string& out, double value) { appendFormat(out, "<td class=\"n\">%.5f</td>", value); }

// Shares the work on a table with its caller: open writes the heading row, the caller starts each
// row and appends the number cells to the same string, taxaCell adds the last cell and ends the
// row, and close ends the table. The members are references, so the string, facts and rank must
// outlive the writer.
class TableWriter {
public:
    TableWriter(std::string& out, const RunFacts& facts, const std::vector<unsigned>& rank)
        : _out(out),
          _facts(facts),
          _rank(rank) {}

    void open(const std::string& title, const std::vector<std::string>& columns) {
        _out += "<h3>" + escapeMarkup(title) + "</h3>\n<table>\n<tr>";
        for (const std::string& column : columns)
            _out += "<th>" + escapeMarkup(column) + "</th>";
        // The taxa heading is added here to match the cell that taxaCell writes, so callers list
        // only their number columns.
        _out += "<th>taxa</th></tr>\n";
    }
    void taxaCell(const Split& clade) {
        // The cell shows the label; the full list of taxa goes into the title attribute, which
        // browsers show on pointing.
        _out += "<td title=\"" + escapeMarkup(boost::algorithm::join(cladeTaxa(clade, _facts.taxa), ", ")) + "\">" +
                escapeMarkup(cladeLabel(clade, _facts.taxa, _rank)) + "</td></tr>\n";
    }
    // rows is the full count, not the number written: 250 rows give the note "The first 100 of 250
    // rows", 100 rows give none.
    void close(size_t rows) {
        _out += "</table>\n";
        if (rows > kMostTableRows)
            _out += "<p class=\"note\">The first " + std::to_string(kMostTableRows) + " of " + std::to_string(rows) +
                    " rows; all are in the report and in the clade table (--table).</p>\n";
    }

private:
    std::string& _out;
    const RunFacts& _facts;
    const std::vector<unsigned>& _rank;
};

// The title of a report table without its line ends and colon.
std::string plainTitle(const char* title) {
    std::string text(title);
    while (!text.empty() && (text.back() == '\n' || text.back() == ':'))
        text.pop_back();
    // Drops leading line ends: a title "\nBy D:\n" is "\nBy D" after the loop and "By D" here. The
    // title needs some other character, since on an empty text the search gives npos and substr
    // throws.
    return text.substr(text.find_first_not_of('\n'));
}

void appendTables(std::string& out, const RunFacts& facts, const CladeTables& tables,
                  const std::vector<unsigned>& rank) {
    out += "<h2>Clade tables</h2>\n";
    TableWriter writer(out, facts, rank);
    for (const ShareTable& table : tables.shares) {
        writer.open(plainTitle(table.title), {table.names[0], table.names[1], table.names[2], table.names[3], "w"});
        for (size_t i = 0; i < table.rows.size() && i < kMostTableRows; ++i) {
            const ShareRow& row = table.rows[i];
            out += "<tr>";
            // figure and other are pointers to members, so the table itself says which two values
            // of the clade it shows. The order here must match the headings passed to open:
            // figure, share, cum, other, w.
            for (double value : {row.clade.*table.figure, row.share, row.cum, row.clade.*table.other, row.clade.w})
                appendCell(out, value);
            writer.taxaCell(row.clade.split.toSplit());
        }
        writer.close(table.rows.size());
    }
    writer.open("Clades sorted by merged clade posterior (w) (only those >= 50% shown)", {"w", "Ipct", "D"});
    for (size_t i = 0; i < tables.majority.size() && i < kMostTableRows; ++i) {
        const CladeInfo& clade = tables.majority[i];
        out += "<tr>";
        for (double value : {clade.w, clade.ipct, clade.d})
            appendCell(out, value);
        writer.taxaCell(clade.split.toSplit());
    }
    writer.close(tables.majority.size());
}

}  // namespace

std::string htmlPage(const RunFacts& facts, const std::vector<PageFigure>& figures, const CladeTables& tables,
                     const std::vector<unsigned>& rank) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>qesta: " +
                      escapeMarkup(boost::algorithm::join(facts.files, ", ")) + "</title>\n" + kStyle +
                      "</head>\n<body>\n";
    appendHeader(out, facts);
    for (const PageFigure& figure : figures) {
        // figure.name becomes the heading's id unescaped and also picks the note, so it must be a
        // plain word.
        out += "<h2 id=\"" + figure.name + "\">" + escapeMarkup(figure.title) + "</h2>\n<p class=\"note\">" +
               figureNote(figure.name) + "</p>\n<div class=\"figure\">\n" + figure.svg + "</div>\n";
    }
    appendTables(out, facts, tables, rank);
    return out + "</body>\n</html>\n";
}

}  // namespace qesta
