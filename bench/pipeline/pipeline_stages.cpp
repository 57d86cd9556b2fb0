// Runs the stages of a list-file run one by one on the tree files of a list
// file and prints the seconds each took, trees per second and peak memory.
// usage: pipeline_stages LISTFILE [--details]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "count/topology_table.hpp"
#include "count/tree_counter.hpp"
#include "io/list_file.hpp"
#include "nexus/taxon_table.hpp"
#include "nexus/tree_file_reader.hpp"
#include "nexus/tree_file_stream.hpp"
#include "summary/clade_record.hpp"
#include "summary/consensus.hpp"
#include "summary/information.hpp"
#include "summary/topologies.hpp"
#include "util/error.hpp"

namespace {

using namespace qesta;

using Clock = std::chrono::steady_clock;

constexpr int kRootAt = 1;  // unrooted, rooted at taxon 1

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The tree files of a list file, counted as a run counts them.
struct CountedFiles {
    std::vector<std::string> names;
    std::vector<unsigned> tree_counts;
    TaxonTable taxa;
    // Empty until the first file has been opened, because the counter needs the number of taxa.
    std::optional<TreeCounter> counter;
};

// Counts the files in list order with one taxon table and one counter, so that clades of different
// files end up in the same map. With no names the counter stays empty, and the later stages need
// it filled.
CountedFiles countFiles(std::vector<std::string> names) {
    CountedFiles files{std::move(names), {}, {}, {}};
    const unsigned n = static_cast<unsigned>(files.names.size());
    for (unsigned i = 0; i < n; ++i) {
        TreeFileStream stream(files.names[i]);
        TreeFileReader file(stream, files.names[i], files.taxa);
        // The reader must be constructed first: the size of the taxon table is read here, just
        // once, and fixes the counter's number of taxa.
        if (!files.counter)
            files.counter.emplace(static_cast<unsigned>(files.taxa.size()), n, kRootAt);
        // One count is pushed per file, so tree_counts[i] belongs to names[i].
        files.tree_counts.push_back(files.counter->countFile(file, 0, i));
    }
    return files;
}

struct TableSizes {
    size_t distinct = 0;
    size_t bytes = 0;
};

// Adds up the tables without merging them: a topology present in two tables adds two to distinct.
TableSizes tableSizes(const std::vector<SubsetTopologies>& tables) {
    TableSizes sizes;
    for (const SubsetTopologies& t : tables) {
        sizes.distinct += t.size();
        sizes.bytes += t.bytes();
    }
    return sizes;
}

struct StageSeconds {
    double count = 0.0;
    double info = 0.0;
    double topologies = 0.0;  // part of info
    double consensus = 0.0;
};

void printStages(const StageSeconds& s, unsigned trees) {
    // The topology seconds already lie within info and are not added again. With count 2.0, info
    // 3.0 (topologies 1.0) and consensus 0.5 the total is 5.5.
    const double total = s.count + s.info + s.consensus;
    std::printf("%-34s %10.3f\n", "read and count trees", s.count);
    std::printf("%-34s %10.3f\n", "estimate information", s.info);
    std::printf("%-34s %10.3f\n", "  of which topologies", s.topologies);
    std::printf("%-34s %10.3f\n", "majority-rule consensus", s.consensus);
    std::printf("%-34s %10.3f\n", "total", total);
    std::printf("%-34s %10.0f\n", "trees per second", trees / total);
}

void printSizes(size_t keys, size_t details_bytes, const TableSizes& tables) {
    rusage usage{};
    // The peak covers the whole process up to this call, so the sizes are printed after all stages
    // have run.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-34s %10zu\n", "clade and conditional-clade keys", keys);
    std::printf("%-34s %10zu\n", "details text bytes", details_bytes);
    std::printf("%-34s %10zu\n", "distinct topologies (per file)", tables.distinct);
    std::printf("%-34s %10.1f\n", "topology table bytes per topology", double(tables.bytes) / double(tables.distinct));
    // Linux reports ru_maxrss in kilobytes; 204800 prints as 200.0.
    std::printf("%-34s %10.1f\n", "peak resident MB", static_cast<double>(usage.ru_maxrss) / 1024.0);
}

// Information, topologies and the report's figures, as a run summarises the counts.
Clades summarise(const CountedFiles& files, std::vector<SubsetTopologies> tables, bool save_details, TextOut& details,
                 double& topology_seconds) {
    const unsigned ntax = static_cast<unsigned>(files.taxa.size());
    const CCDMap& ccdmap = files.counter->ccdmap();
    QestaData info(files.tree_counts, files.names, ntax - 1, kRootAt);
    // Has to be set before info is passed to the calls below.
    info._save_details = save_details;
    Clades clades = estimateInfo(ccdmap, files.taxa, info, details, 1);
    CladeTables clade_tables = selectCladeTables(info, mergedIpct(info), clades.list);
    // This inner clock covers the building of the terms as well as the probabilities, and runs
    // inside the caller's clock for the whole function.
    const auto start = Clock::now();
    CcdTerms terms(ccdmap);
    // The tables are given away here, so whatever is to be known of them must be measured before
    // this function is called.
    computeTopologyProbabilities(info, terms, std::move(tables), ntax, details, 1);
    topology_seconds = secondsSince(start);
    TextOut report;  // timed, not printed
    report.text() = taxonListing(files.taxa);
    saveInfoSummary({computeTotals(info), std::move(clade_tables)}, report, 1);
    // The clades go back to the caller because the consensus stage is built from them under its
    // own clock.
    return clades;
}

void runStages(const std::string& listfile, bool save_details) {
    StageSeconds seconds;
    // The list file is read before the clock starts, so its time belongs to no stage.
    std::vector<std::string> names = readListfile(listfile);
    auto start = Clock::now();
    CountedFiles files = countFiles(std::move(names));
    seconds.count = secondsSince(start);
    // Taking and measuring the tables falls between two clocks and is left out of every stage. The
    // sizes must be read now, as the tables are moved into summarise below.
    std::vector<SubsetTopologies> tables = files.counter->takeTopologies();
    const TableSizes table_sizes = tableSizes(tables);
    TextOut details;  // kept whole, to be measured
    start = Clock::now();
    // The topology seconds come back through the last argument, while the full time of the call is
    // taken here.
    Clades clades = summarise(files, std::move(tables), save_details, details, seconds.topologies);
    seconds.info = secondsSince(start);
    start = Clock::now();
    const std::string newick = buildMajorityRuleTree(clades.list, kRootAt);
    seconds.consensus = secondsSince(start);
    // The start value 0u makes the sum unsigned, like the counts.
    printStages(seconds, std::accumulate(files.tree_counts.begin(), files.tree_counts.end(), 0u));
    // The counter still holds its clade map after its topologies were taken, so the number of keys
    // can be read at the end.
    printSizes(files.counter->ccdmap().size(), details.text().size(), table_sizes);
}

}  // namespace

int main(int argc, char** argv) {
    // The flag is compared only when there are exactly three arguments, so argv[2] exists. Past
    // this test, argc == 3 means that --details was given.
    if (argc < 2 || (argc == 3 && std::string(argv[2]) != "--details") || argc > 3) {
        std::cerr << "usage: pipeline_stages LISTFILE [--details]\n";
        return 2;
    }
    // An XQesta from a stage ends the run with status 1, apart from status 2 for wrong usage.
    // Other exceptions are not caught here.
    try {
        runStages(argv[1], argc == 3);
    } catch (const XQesta& x) {
        std::cerr << x.what() << "\n";
        return 1;
    }
    return 0;
}
