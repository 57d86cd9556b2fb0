#pragma once

#include <optional>

#include "count/tree_counter.hpp"
#include "nexus/tree_file_reader.hpp"

namespace qesta {

// Trees of one file counted on several threads.
struct SharedCount {
    TreeCounter counter;
    unsigned trees;
};

// Counts the trees of an open tree file after its first skip statements into subset
// of a counter of nsubsets subsets, on threads threads: this one reads the statements
// and hands them out in chunks, each of the others counts its chunks into a counter of
// its own, and the counters are added up (one thread: this one counts them). Nothing
// when a tree cannot be counted: the caller counts the file again on one thread, which
// gives the error of one thread.
std::optional<SharedCount> countFileShared(TreeFileReader& file, const BurnIn& skip, unsigned subset, unsigned nsubsets,
                                           int root_at, unsigned threads);

}  // namespace qesta
