#pragma once

#include <string>

#include "nexus/burn_in.hpp"

namespace qesta {

// The options of a run, as the command line and qesta.conf settle them.
struct RunSettings {
    std::string treefile;
    std::string listfile;
    std::string mapto;
    bool mapto_rooted = false;
    std::string outfile_prefix = "output-qesta";
    BurnIn skip;
    bool rooted = false;
    bool details = false;
    bool ccdtree = false;  // PREFIX-ccd.tre: the CCD maximum of each sample
    bool table = false;    // PREFIX-clades.tsv
    bool html = false;     // PREFIX.html and the figures' SVG files
    unsigned outgroup = 1;
    std::string outgroup_name;  // when given by name: its number is found in the first tree file
    unsigned threads = 1;       // threads that count tree files and share the summary

    // Root-at argument of the tree builders (0: rooted, else the outgroup's taxon
    // number) for the trees of the tree files and for the mapto tree.
    int rootAt() const { return rooted ? 0 : static_cast<int>(outgroup); }
    int maptoRootAt() const { return mapto_rooted ? 0 : static_cast<int>(outgroup); }
};

}  // namespace qesta
