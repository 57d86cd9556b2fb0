// TopologyTable::add on the topologies of 20,000 trees of 123 taxa around one
// base tree (almost all distinct), their ids in the order counting finds them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "pipeline/sample_trees.hpp"
#include "qesta.hpp"

namespace {

using namespace qesta;

constexpr unsigned kTaxa = 123;
constexpr unsigned kTrees = 20000;

// The ids of each sampled tree's topology, in preorder as counting collects them.
const std::vector<std::vector<CCDMap::Id>>& sampleTopologies() {
    static std::vector<std::vector<CCDMap::Id>> topologies = [] {
        bench::Random rng(5);
        bench::SampleTree base = bench::randomTree(kTaxa, rng);
        Qesta q("bench", "1.0.0");
        q.resetTopologies(1);
        CCDMap ccdmap;
        ccdmap.reset(1, 2);
        TreeManip<Node> tm;
        std::vector<std::vector<CCDMap::Id>> all;
        for (unsigned i = 0; i < kTrees; ++i) {
            tm.buildFromNewick(bench::sampleTree(base, kTaxa, 5.0, rng), 1);
            q.countTreeClades(*tm._tree, ccdmap, 0);
            all.push_back(q._topology_key);
        }
        // Counting leaves them sorted: restore an order like that of a preorder walk.
        std::mt19937 shuffle(1);
        for (auto& ids : all)
            std::shuffle(ids.begin(), ids.end(), shuffle);
        return all;
    }();
    return topologies;
}

void BM_TopologyTableAdd(benchmark::State& state) {
    const auto& topologies = sampleTopologies();
    std::vector<CCDMap::Id> ids;
    size_t distinct = 0, bytes = 0;
    for (auto _ : state) {
        TopologyTable table;
        for (const auto& t : topologies) {
            ids.assign(t.begin(), t.end());
            table.add(ids);
        }
        distinct = table.size();
        bytes = table.bytes();
        benchmark::DoNotOptimize(distinct);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTrees);
    state.counters["distinct"] = static_cast<double>(distinct);
    state.counters["bytes_per_topology"] = static_cast<double>(bytes) / static_cast<double>(distinct);
}
BENCHMARK(BM_TopologyTableAdd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
