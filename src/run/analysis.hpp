#pragma once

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
#include "util/text_out.hpp"

namespace qesta {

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
    std::vector<std::string> filesToRead() const;
    void analyse();
    TreeCounter countTreeFiles();
    void reportTreesRead(unsigned subset, const std::string& file, unsigned trees, ProgressLine& progress);
    CladeInfoList summarise(TreeCounter counter, std::string& summary, TextOut& details, CcdTrees& ccd_trees) const;
    CcdTrees ccdTrees(CcdTerms& terms, const CladeInfoList& clades) const;
    void writeCcdTrees(const CcdTrees& ccd);
    void writeClosingLines() const;

    RunSettings _settings;
    Outputs _outputs;
    TaxonTable _taxa;
    std::vector<ListEntry> _subsets;
    std::vector<unsigned> _tree_counts;  // per subset
};

}  // namespace qesta
