#pragma once

#include <string>
#include <utility>
#include <vector>

#include "page/page_figures.hpp"
#include "summary/information.hpp"

namespace qesta {

// What the page's header says about the run.
struct RunFacts {
    std::string version;
    std::vector<std::pair<std::string, std::string>> options;  // as the report lists them
    std::vector<std::string> files;
    std::vector<unsigned> trees;    // read per file
    std::vector<std::string> taxa;  // by index
};

// PREFIX.html: one page in itself (inline SVG and CSS, no script, nothing fetched): the
// header, the figures with a note on reading each, and the report's clade tables with
// their taxa named (rank: each taxon's place among the tree's tips).
std::string htmlPage(const RunFacts& facts, const std::vector<PageFigure>& figures, const CladeTables& tables,
                     const std::vector<unsigned>& rank);

}  // namespace qesta
