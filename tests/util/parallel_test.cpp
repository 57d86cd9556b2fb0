#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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

}  // namespace
}  // namespace qesta::test
