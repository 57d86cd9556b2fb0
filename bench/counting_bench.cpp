// Counting and topology probabilities: 2,000 trees of 100 taxa around one
// base tree, almost all distinct.
#include <benchmark/benchmark.h>

#include "pipeline/sample_trees.hpp"
#include "qesta.hpp"

namespace {

using namespace qesta;

constexpr unsigned kTaxa = 100;
constexpr unsigned kTrees = 2000;

const std::vector<std::string>& sampleTrees() {
    static std::vector<std::string> trees = [] {
        bench::Random rng(5);
        bench::SampleTree base = bench::randomTree(kTaxa, rng);
        std::vector<std::string> newicks;
        for (unsigned i = 0; i < kTrees; ++i)
            newicks.push_back(bench::sampleTree(base, kTaxa, 5.0, rng));
        return newicks;
    }();
    return trees;
}

// Builds every tree into one TreeManip, as a run does, counting it when count is set.
void buildAll(Qesta& q, CCDMap& ccdmap, bool count) {
    q.resetTopologies(1);
    ccdmap.reset(1, 2);
    TreeManip<Node> tm;
    for (const std::string& newick : sampleTrees()) {
        tm.buildFromNewick(newick, 1);
        if (count)
            q.countTreeClades(*tm._tree, ccdmap, 0);
    }
}

// The cost of counting is the difference between the two runs of this benchmark.
void BM_BuildTrees(benchmark::State& state) {
    sampleTrees();
    for (auto _ : state) {
        Qesta q("bench", "1.0.0");
        CCDMap ccdmap;
        buildAll(q, ccdmap, state.range(0) != 0);
        benchmark::DoNotOptimize(ccdmap.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTrees);
}
BENCHMARK(BM_BuildTrees)->ArgName("count")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TopologyProbabilities(benchmark::State& state) {
    Qesta q("bench", "1.0.0");
    for (unsigned t = 1; t <= kTaxa; ++t)
        q._taxon_number_map["T" + std::to_string(t)] = t;
    q._tree_file_names = {"sample.t"};
    q._tree_counts = {kTrees};
    CCDMap ccdmap;
    buildAll(q, ccdmap, true);
    const std::vector<TopologyTable> counted = q._topologies;
    for (auto _ : state) {
        state.PauseTiming();
        q._topologies = counted;  // each run frees them
        state.ResumeTiming();
        QestaData info(q._tree_counts, q._tree_file_names, kTaxa - 1, 1);
        info._save_details = state.range(0) != 0;
        std::string details;
        q.computeTopologyProbabilities(info, ccdmap, details);
        benchmark::DoNotOptimize(details.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTrees);
}
BENCHMARK(BM_TopologyProbabilities)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
