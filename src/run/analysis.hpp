#pragma once

#include <memory>
#include <string>
#include <vector>

#include "count/tree_counter.hpp"
#include "io/list_file.hpp"
#include "nexus/taxon_table.hpp"
#include "run/outputs.hpp"
#include "run/progress_line.hpp"
#include "run/settings.hpp"
#include "summary/ccd_terms.hpp"
#include "summary/clade_info.hpp"
#include "summary/information.hpp"
#include "summary/subset_figures.hpp"
#include "tree/tree.hpp"
#include "util/aside.hpp"
#include "util/text_out.hpp"

namespace qesta {

// What the summary stage leaves for the outputs: the clades, the report's tables (which
// view the clades' splits) and, for the clade table and the page, the clades' figures
// per subset.
struct Summary {
    Clades clades;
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
    // The CCD trees of a run, and the ln P of the first.
    struct CcdTrees {
        std::vector<NamedTree> trees;
        double first_lnp = 0.0;
    };

    void readTreeFileNames();
    void findOutgroup();
    void checkRun() const;
    void checkInputs() const;
    std::vector<std::string> filesToRead() const;
    void analyse();
    TreeCounter countTreeFiles();
    void reportTreesRead(unsigned subset, const std::string& file, unsigned trees, ProgressLine& progress);
    Summary summarise(TreeCounter counter, TextOut& details, CcdTrees& ccd_trees, AsideWork& aside) const;
    void writeReportTables(const InfoSummary& info);
    CcdTrees ccdTrees(CcdTerms& terms, const CladeInfoList& clades) const;
    void writeCcdTrees(const CcdTrees& ccd);
    void writeCladeOutputs(const Summary& summary, Tree<Node>* consensus, const Tree<Node>* mapped);
    void writePage(const Summary& summary, Tree<Node>* consensus, const Tree<Node>* mapped);
    std::vector<std::string> subsetNames() const;
    void writeClosingLines() const;

    RunSettings _settings;
    Outputs _outputs;
    TaxonTable _taxa;
    std::vector<ListEntry> _subsets;
    std::vector<unsigned> _tree_counts;  // per subset
    std::string _version;
};

}  // namespace qesta
