#pragma once

#include <memory>
#include <string>
#include <vector>

#include "count/tree_counter.hpp"
#include "nexus/taxon_table.hpp"
#include "run/outputs.hpp"
#include "run/progress_line.hpp"
#include "run/settings.hpp"
#include "summary/clade_info.hpp"
#include "summary/information.hpp"
#include "summary/subset_figures.hpp"
#include "tree/tree.hpp"
#include "util/text_out.hpp"

namespace qesta {

// What the summary stage leaves for the outputs: the clades, the report's tables and,
// for the clade table and the page, the clades' figures per subset.
struct Summary {
    CladeInfoList clades;
    InfoSummary info;
    std::unique_ptr<SubsetFigures> figures;
};

// The analysis: one per process; run() does the whole job, stage by stage.
class Qesta {
public:
    Qesta(RunSettings settings, std::string version);

    // 0 after a complete run, 1 after an error (reported on standard error).
    int run();

private:
    void readTreeFileNames();
    void checkRun() const;
    void analyse();
    TreeCounter countTreeFiles();
    void reportTreesRead(unsigned file, unsigned trees, ProgressLine& progress);
    Summary summarise(TreeCounter counter, std::string& report, TextOut& details) const;
    void writeCladeOutputs(const Summary& summary, Tree<Node>* consensus, const Tree<Node>* mapped);
    void writePage(const Summary& summary, Tree<Node>* consensus, const Tree<Node>* mapped);
    void writeClosingLines() const;

    RunSettings _settings;
    Outputs _outputs;
    TaxonTable _taxa;
    std::vector<std::string> _tree_file_names;
    std::vector<unsigned> _tree_counts;
    std::string _version;
};

}  // namespace qesta
