// TopologyTable::add on the topologies of 20,000 trees of 123 taxa around one
// base tree (almost all distinct), their ids in the order counting finds them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "count/topology_table.hpp"
#include "count/tree_counter.hpp"
#include "nexus/taxon_table.hpp"
#include "nexus/tree_file_reader.hpp"
#include "nexus/tree_file_stream.hpp"
#include "pipeline/sample_trees.hpp"

namespace {

using namespace qesta;

constexpr unsigned kTaxa = 123;
constexpr unsigned kTrees = 20000;
constexpr int kRootAt = 1;  // unrooted, rooted at taxon 1

// The ids of the one topology of a table.
std::vector<CCDMap::Id> onlyTopology(const SubsetTopologies& table) {
    std::vector<CCDMap::Id> only;
    table.forEach([&](const std::vector<CCDMap::Id>& ids, unsigned) { only = ids; });
    return only;
}

// The ids of each sampled tree's topology, as counting hands them to its table.
const std::vector<std::vector<CCDMap::Id>>& sampleTopologies() {
    static std::vector<std::vector<CCDMap::Id>> topologies = [] {
        const std::string text = bench::sampleTreeFile(kTaxa, kTrees, 5.0, 5);
        TaxonTable taxa;
        TreeFileStream stream = TreeFileStream::ofText(text);
        TreeFileReader file(stream, "sample.t", taxa);
        TreeCounter counter(kTaxa, 1, kRootAt);
        std::vector<std::vector<CCDMap::Id>> all;
        file.forEachStatement(0, [&](std::string_view statement) {
            counter.countStatement(statement, file.numbering(), 0, file.name());
            all.push_back(onlyTopology(counter.takeTopologies()[0]));
        });
        // A table gives them back sorted: restore an order like that of a walk of the tree.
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
