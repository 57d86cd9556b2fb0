#pragma once

#include <string>
#include <vector>

#include "count/tree_counter.hpp"
#include "io/list_file.hpp"
#include "nexus/taxon_table.hpp"
#include "run/outputs.hpp"
#include "run/progress_line.hpp"
#include "run/settings.hpp"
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
    void readTreeFileNames();
    void findOutgroup();
    void checkRun() const;
    void analyse();
    TreeCounter countTreeFiles();
    void reportTreesRead(unsigned subset, const std::string& file, unsigned trees, ProgressLine& progress);
    CladeInfoList summarise(TreeCounter counter, std::string& summary, TextOut& details) const;
    void writeClosingLines() const;

    RunSettings _settings;
    Outputs _outputs;
    TaxonTable _taxa;
    std::vector<ListEntry> _subsets;
    std::vector<unsigned> _tree_counts;  // per subset
};

}  // namespace qesta
