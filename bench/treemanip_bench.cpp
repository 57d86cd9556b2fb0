// Cost of building one sampled tree from its Newick text: parsing, rerooting at
// the outgroup and computing every split.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "newick/newick_scan.hpp"
#include "newick/tree_from_newick.hpp"
#include "tree/tree_manip.hpp"

namespace {

// A random unrooted binary tree over taxa 1..ntax with a length on every edge,
// written "%.8f" (0.01234567) or "%.6e" (1.234567e-02).
std::string randomTree(unsigned ntax, bool exponent_lengths, std::mt19937_64& rng) {
    std::exponential_distribution<double> length(20.0);
    auto withLength = [&](std::string clade) {
        char buf[32];
        std::snprintf(buf, sizeof buf, exponent_lengths ? ":%.6e" : ":%.8f", length(rng));
        return clade + buf;
    };
    std::vector<std::string> clades;
    for (unsigned t = 1; t <= ntax; ++t)
        clades.push_back(std::to_string(t));
    while (clades.size() > 3) {
        std::swap(clades[rng() % clades.size()], clades.back());
        std::string a = withLength(std::move(clades.back()));
        clades.pop_back();
        std::swap(clades[rng() % clades.size()], clades.back());
        std::string b = withLength(std::move(clades.back()));
        clades.back() = "(" + a + "," + b + ")";
    }
    return "(" + withLength(clades[0]) + "," + withLength(clades[1]) + "," + withLength(clades[2]) + ")";
}

std::vector<std::string> randomTrees(unsigned ntax, bool exponent_lengths) {
    std::mt19937_64 rng(ntax);
    std::vector<std::string> trees;
    for (int i = 0; i < 64; ++i)
        trees.push_back(randomTree(ntax, exponent_lengths, rng));
    return trees;
}

// Arguments: number of taxa, and 1 for lengths with an exponent.
void BM_ReadRerootSplit(benchmark::State& state) {
    const auto trees = randomTrees(static_cast<unsigned>(state.range(0)), state.range(1) != 0);
    qesta::TreeManip<qesta::Node> tm;
    size_t i = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string& newick = trees[i++ % trees.size()];
        qesta::buildFromNewick(tm, newick, 1);
        benchmark::DoNotOptimize(tm._tree->_preorder.front()->_split);
        bytes += newick.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["text_bytes"] = static_cast<double>(trees[0].size());
    state.counters["ns_per_taxon"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadRerootSplit)->ArgsProduct({{100, 1000, 10000}, {0, 1}});

// The leaf count alone, on the same trees.
void BM_CountLeaves(benchmark::State& state) {
    const auto trees = randomTrees(static_cast<unsigned>(state.range(0)), false);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(qesta::countNewickLeaves(trees[i++ % trees.size()]));
}
BENCHMARK(BM_CountLeaves)->Arg(100)->Arg(1000);

// Texts where every '(' starts a search that fails only at the end: the time
// per character must not grow with the length.
void BM_CountLeavesFailedSearches(benchmark::State& state) {
    std::string text;
    for (int64_t k = 0; k < state.range(0); ++k)
        text += "(' ";
    text += "x";
    for (auto _ : state)
        benchmark::DoNotOptimize(qesta::countNewickLeaves(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CountLeavesFailedSearches)->Arg(1000)->Arg(100000);

// A chain of dependent additions, one per cycle: the clock this run actually had,
// to turn the times above into cycles on a shared or throttled machine.
void BM_ClockReference(benchmark::State& state) {
    uint64_t x = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            x += static_cast<uint64_t>(i);
            asm volatile("" : "+r"(x));
        }
    }
    benchmark::DoNotOptimize(x);
    state.counters["ns_per_cycle"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClockReference);

}  // namespace

BENCHMARK_MAIN();
