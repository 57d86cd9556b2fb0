#pragma once

#include <optional>
#include <vector>

#include "count/tree_counter.hpp"
#include "nexus/tree_file_reader.hpp"

namespace qesta {

// Trees of one file counted on several threads, into counters to be added up (TreeCounter::addUp).
struct SharedCount {
    std::vector<TreeCounter> counters;
    unsigned trees;
};

// Counts the trees of an open tree file after its first skip statements into subset
// of counters of nsubsets subsets, on threads threads and this one: this one reads
// the statements and hands them out in chunks, and each of the others counts its
// chunks into a counter of its own (the reading waits on them most of the time).
// One thread: this one counts them into one. Nothing when a tree cannot
// be counted: the caller counts the file again on one thread, which gives the error
// of one thread.
std::optional<SharedCount> countFileShared(TreeFileReader& file, const BurnIn& skip, unsigned subset, unsigned nsubsets,
                                           int root_at, unsigned threads);

}  // namespace qesta
