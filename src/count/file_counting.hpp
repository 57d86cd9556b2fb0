#pragma once

#include <functional>
#include <string>
#include <vector>

#include "count/tree_counter.hpp"
#include "io/list_file.hpp"
#include "nexus/taxon_table.hpp"

namespace qesta {

// Called in file order with the number of trees counted from each file.
using FileCounted = std::function<void(unsigned subset, const std::string& file, unsigned trees)>;

// Counts the trees of the subsets' tree files, subset i's files into subset i, each
// file after its skipped statements, rooted as root_at says. With threads > 1 other
// files are counted on their own threads while the first is read, and their counts
// are merged in file order; the counts, what counted reports and the errors raised
// are those of one thread. The taxa are read into taxa from the files.
TreeCounter countTreeFiles(const std::vector<ListEntry>& subsets, const BurnIn& skip, int root_at, unsigned threads,
                           TaxonTable& taxa, const FileCounted& counted);

}  // namespace qesta
