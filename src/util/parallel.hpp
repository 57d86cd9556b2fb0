#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qesta {

// Calls f(i, worker) for every i in [0, n), on up to `threads` threads (this
// one among them); worker < threads names the thread, for scratch space of its
// own. The first exception thrown stops the rest and is thrown here.
template <class F>
void parallelFor(size_t n, unsigned threads, F f) {
    const unsigned workers = static_cast<unsigned>(std::min<size_t>(std::max(threads, 1u), n));
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::exception_ptr error;
    auto work = [&](unsigned worker) {
        for (size_t i; (i = next++) < n;) {
            try {
                f(i, worker);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!error)
                    error = std::current_exception();
                next = n;
            }
        }
    };
    std::vector<std::thread> others;
    for (unsigned w = 1; w < workers; ++w)
        others.emplace_back(work, w);
    work(0);
    for (std::thread& t : others)
        t.join();
    if (error)
        std::rethrow_exception(error);
}

// Runs a and b at the same time, one of them on this thread; rethrows the first of their exceptions.
template <class A, class B>
void bothAtOnce(A a, B b) {
    parallelFor(2, 2, [&](size_t i, unsigned) { i == 0 ? a() : b(); });
}

}  // namespace qesta
