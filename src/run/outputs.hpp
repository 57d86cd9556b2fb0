#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/output_file.hpp"
#include "nexus/taxon_table.hpp"
#include "run/settings.hpp"

namespace qesta {

// A tree statement's name (any text: written as a NEXUS word) and description.
struct NamedTree {
    std::string name;
    std::string description;
};

// The files that a run writes: the report (PREFIX.txt), the details file
// (PREFIX-details.txt), the tree files (PREFIX-NAME.tre), the clade table
// (PREFIX-clades.tsv), the page (PREFIX.html) and its figures (PREFIX-NAME.svg),
// each complete or not there at all, and none of them over an input.
class Outputs {
public:
    Outputs(const RunSettings& settings, std::string version);

    // Throws XOutputClash when a file that this run may write is one of the inputs.
    void spareInputs(const std::vector<InputFile>& inputs) const;

    // The options as the report's header lists them: name, value.
    std::vector<std::pair<std::string, std::string>> optionList() const;

    // Opens the report and writes its header, once.
    void openReport();
    void report(std::string_view text);
    // The open report's stream, for text written to it in parts.
    std::ostream& reportStream() { return _report->stream(); }
    // Moves the report into place; after an error, with what was written before it.
    void finishReport();

    // Writes PREFIX-NAME.tre with the tree (Newick text) over the run's taxa; for the
    // star tree (no text) only a note in the report.
    void writeTreeFile(const std::string& name, const std::string& newick, const TaxonTable& taxa);
    // Writes PREFIX-NAME.tre with the trees, in order; returns its name.
    std::string writeTreesFile(const std::string& name, const std::vector<NamedTree>& trees, const TaxonTable& taxa);
    // Writes PREFIX followed by suffix ("-clades.tsv", ".html", "-tree.svg") with the text.
    void writeText(const std::string& suffix, std::string_view text);
    // The names of the figures that this run draws (PREFIX-NAME.svg).
    std::vector<std::string> figureNames() const;

    // Opens the details file, whose text follows an empty line; moved into place by
    // finishDetails.
    std::ostream& openDetails();
    void finishDetails();

private:
    std::string path(const std::string& suffix) const { return _settings.outfile_prefix + suffix; }
    std::string treeFilePath(const std::string& name) const { return path("-" + name + ".tre"); }

    const RunSettings& _settings;
    std::string _version;
    std::optional<OutputFile> _report;
    std::optional<OutputFile> _details;
};

}  // namespace qesta
