// Counting and topology probabilities: 2,000 trees of 100 taxa around one
// base tree, almost all distinct.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "count/tree_counter.hpp"
#include "nexus/taxon_table.hpp"
#include "nexus/tree_file_reader.hpp"
#include "nexus/tree_file_stream.hpp"
#include "pipeline/sample_trees.hpp"
#include "summary/clade_record.hpp"
#include "summary/topologies.hpp"

namespace {

using namespace qesta;

constexpr unsigned kTaxa = 100;
constexpr unsigned kTrees = 2000;
constexpr int kRootAt = 1;  // unrooted, rooted at taxon 1

const std::string& sampleFile() {
    static const std::string text = bench::sampleTreeFile(kTaxa, kTrees, 5.0, 5);
    return text;
}

// Counts the sample as a run counts a tree file.
TreeCounter countSample() {
    TaxonTable taxa;
    TreeFileStream stream = TreeFileStream::ofText(sampleFile());
    TreeFileReader file(stream, "sample.t", taxa);
    TreeCounter counter(kTaxa, 1, kRootAt);
    counter.countFile(file, 0, 0);
    return counter;
}

// Every tree statement of the sample read and counted, the sample already in memory.
void BM_CountTrees(benchmark::State& state) {
    sampleFile();
    for (auto _ : state) {
        TreeCounter counter = countSample();
        benchmark::DoNotOptimize(counter.ccdmap().size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTrees);
}
BENCHMARK(BM_CountTrees)->Unit(benchmark::kMillisecond);

void BM_TopologyProbabilities(benchmark::State& state) {
    const std::vector<unsigned> tree_counts = {kTrees};
    const std::vector<std::string> tree_file_names = {"sample.t"};
    TreeCounter counter = countSample();
    const std::vector<SubsetTopologies> counted = counter.takeTopologies();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<SubsetTopologies> tables = counted;  // each run frees them
        state.ResumeTiming();
        QestaData info(tree_counts, tree_file_names, kTaxa - 1, kRootAt);
        info._save_details = state.range(0) != 0;
        TextOut details;
        CcdTerms terms(counter.ccdmap());
        computeTopologyProbabilities(info, terms, std::move(tables), kTaxa, details, 1);
        benchmark::DoNotOptimize(details.text().size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTrees);
}
BENCHMARK(BM_TopologyProbabilities)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
