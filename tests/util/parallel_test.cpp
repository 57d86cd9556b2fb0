#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "util/parallel.hpp"

namespace qesta::test {
namespace {

// Every index once, each call on a worker that no other call holds meanwhile, for loops
// one after another and loops inside loops (the threads are kept from loop to loop).
TEST(Threads, ParallelForCallsEveryIndexOnceOnAWorkerOfItsOwn) {
    struct Case {
        size_t n;
        unsigned threads;
    };
    for (const Case& c : {Case{0, 4}, Case{1, 7}, Case{5, 1}, Case{3, 7}, Case{2000, 2}, Case{2000, 7}}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<std::atomic<int>> calls(c.n);
            std::vector<std::atomic<bool>> busy(c.threads);
            std::atomic<bool> shared{false};
            std::atomic<size_t> inner{0};
            parallelFor(c.n, c.threads, [&](size_t i, unsigned worker) {
                ASSERT_LT(worker, c.threads);
                if (busy[worker].exchange(true))
                    shared = true;
                ++calls[i];
                if (i % 100 == 0)
                    parallelFor(9, 3, [&](size_t, unsigned) { ++inner; });
                busy[worker] = false;
            });
            EXPECT_FALSE(shared) << c.n << " " << c.threads;
            for (size_t i = 0; i < c.n; ++i)
                ASSERT_EQ(calls[i], 1) << i << " of " << c.n << " on " << c.threads;
            EXPECT_EQ(inner, 9 * ((c.n + 99) / 100));
        }
    }
}

// The first exception stops the loop and is thrown by it; the next loop runs whole.
TEST(Threads, ParallelForThrowsTheFirstExceptionAndGoesOn) {
    for (unsigned threads : {1u, 2u, 7u}) {
        std::atomic<int> after{0};
        EXPECT_THROW(parallelFor(1000, threads,
                                 [&](size_t i, unsigned) {
                                     if (i == 10)
                                         throw std::runtime_error("fault");
                                 }),
                     std::runtime_error);
        parallelFor(1000, threads, [&](size_t, unsigned) { ++after; });
        EXPECT_EQ(after, 1000) << threads;
    }
}

// Sorted runs of many sizes, empty ones among them, merge into the stable sort of
// their concatenation, side by side in one vector or each in its own: values equal
// by key keep the order of their runs.
TEST(Threads, MergeRunsIsTheStableSortOfTheRuns) {
    const std::vector<std::vector<size_t>> layouts = {
        {}, {0}, {5}, {0, 0}, {3, 0, 4}, {1, 1, 1, 1, 1}, {100, 7, 0, 250, 1}, std::vector<size_t>(500, 10)};
    std::mt19937 rng(3);
    for (const std::vector<size_t>& sizes : layouts) {
        std::vector<std::pair<int, size_t>> values;  // (key, run)
        std::vector<size_t> bounds{0};
        std::vector<std::vector<std::pair<int, size_t>>> runs(sizes.size());
        for (size_t run = 0; run < sizes.size(); ++run) {
            std::vector<int> keys(sizes[run]);
            for (int& key : keys)
                key = static_cast<int>(rng() % 20);
            std::sort(keys.begin(), keys.end());
            for (int key : keys)
                runs[run].emplace_back(key, run);
            values.insert(values.end(), runs[run].begin(), runs[run].end());
            bounds.push_back(values.size());
        }
        std::vector<const std::vector<std::pair<int, size_t>>*> apart;
        for (const auto& run : runs)
            apart.push_back(&run);
        auto byKey = [](const std::pair<int, size_t>& a, const std::pair<int, size_t>& b) { return a.first < b.first; };
        std::vector<std::pair<int, size_t>> expected = values;
        std::stable_sort(expected.begin(), expected.end(), byKey);
        for (unsigned threads : {1u, 2u, 7u}) {
            std::vector<std::pair<int, size_t>> merged = values;
            mergeRuns(merged, bounds, byKey, threads);
            EXPECT_EQ(merged, expected) << sizes.size() << " runs on " << threads;
            EXPECT_EQ(mergeVectors(apart, byKey, threads), expected) << sizes.size() << " runs apart on " << threads;
        }
    }
}

}  // namespace
}  // namespace qesta::test
