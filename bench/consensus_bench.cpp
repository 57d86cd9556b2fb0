// Consensus and mapping on large clade lists: a balanced majority tree plus many
// random minority clades. Arguments: number of taxa, number of minority clades.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "summary/clade_info.hpp"
#include "summary/consensus.hpp"
#include "summary/mapping.hpp"
#include "tree/split.hpp"
#include "tree/tree_manip.hpp"

namespace {

using namespace qesta;

constexpr int kRootAt = 1;  // unrooted, rooted at taxon 1

// Sets the bits of first to last, both included. The split is sized before a bit is set, and last
// must stay below ntax.
Split interval(unsigned ntax, unsigned first, unsigned last) {
    Split split;
    split.resize(ntax);
    for (unsigned t = first; t <= last; ++t)
        split.setBit(t);
    return split;
}

// A clade of taxa first to last, with its figures.
struct Interval {
    unsigned first, last;
    double ipct, d, w;
};

// Taxon index 0 is the outgroup; the majority clades halve the ingroup recursively.
Clades cladeList(unsigned ntax, unsigned minority) {
    std::vector<Interval> list;
    // Every interval of two or more taxa becomes a clade and is then cut in two, so the ntax - 1
    // ingroup taxa give ntax - 2 clades. With ntax 5 these are 1-4, 1-2 and 3-4.
    std::function<void(unsigned, unsigned)> halve = [&](unsigned first, unsigned last) {
        if (last <= first)
            return;
        list.push_back({first, last, 1.0, 0.1, 0.9});
        unsigned middle = (first + last) / 2;
        halve(first, middle);
        halve(middle + 1, last);
    };
    halve(1, ntax - 1);
    // The whole ingroup was pushed before its halves, so it is entry 0; it gets a higher w than
    // the other majority clades.
    list[0].w = 1.0;
    std::mt19937 rng(7);
    // Only accepted draws lengthen the list, so rejected ones are simply drawn again. Accepted
    // intervals are not compared with earlier ones and may repeat.
    while (list.size() < ntax - 2 + minority) {
        unsigned first = 1 + static_cast<unsigned>(rng() % (ntax - 1));
        unsigned last = 1 + static_cast<unsigned>(rng() % (ntax - 1));
        if (first > last)
            std::swap(first, last);
        // Leaves out single taxa and the whole ingroup, whose ends differ by exactly ntax - 2. The
        // random w is at most 0.4 * 0.999 = 0.3996, which keeps these clades below the 0.5
        // majority limit.
        if (last > first && last - first < ntax - 2)
            list.push_back({first, last, 0.5, 0.01, 0.4 * static_cast<double>(rng() % 1000) / 1000.0});
    }
    Clades clades{SplitBlock(list.size(), ntax), {}};
    for (size_t i = 0; i < list.size(); ++i) {
        const Split split = interval(ntax, list[i].first, list[i].last);
        // Row i of the block must hold its words before the list entry is made from that row.
        std::copy(split.words().begin(), split.words().end(), clades.splits.words(i));
        clades.list.push_back({clades.splits[i], list[i].ipct, list[i].d, list[i].w});
    }
    return clades;
}

void majorityRuleTree(benchmark::State& state) {
    const Clades clades = cladeList(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts from the list in its generated order, and the copying stays out of
        // the measured time.
        CladeInfoList copy = clades.list;
        state.ResumeTiming();
        std::string newick = buildMajorityRuleTree(copy, kRootAt);
        benchmark::DoNotOptimize(newick);
    }
}

void annotateTree(benchmark::State& state) {
    Clades owned = cladeList(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
    CladeInfoList& clades = owned.list;
    sortCladeInfo(clades, &CladeInfo::w);
    std::vector<Split> majority;
    // The sort has put the largest w first, so the majority clades form a prefix. The loop tests
    // no index: it ends at the first minority clade, so at least one must be present.
    for (size_t i = 0; clades[i].w > 0.5; ++i)
        majority.push_back(clades[i].split.toSplit());
    TreeManip<Node> tm;
    tm.buildFromSplitVector(majority, kRootAt);
    for (auto _ : state)
        qesta::annotateTree(*tm._tree, qesta::CladeIndex(clades));
}

}  // namespace

BENCHMARK(majorityRuleTree)->Args({100, 10000})->Args({1000, 100000})->Unit(benchmark::kMillisecond);
BENCHMARK(annotateTree)->Args({100, 10000})->Args({1000, 100000})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
