#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace qesta {

namespace detail {

// Calls work(0) on this thread and work(1), ..., work(helpers) on threads kept from
// call to call, each as one becomes free (starting more when none is); returns once
// every call made has returned. A call that is not made by the time work(0) returns
// is not made at all. work must not throw.
void shareWork(unsigned helpers, const std::function<void(unsigned)>& work);

}  // namespace detail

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
    if (workers > 1)
        detail::shareWork(workers - 1, work);
    else
        work(0);
    if (error)
        std::rethrow_exception(error);
}

// Calls f(i) for every i in [0, n), in blocks of block consecutive indices shared
// among up to threads threads.
template <class F>
void parallelForEach(size_t n, size_t block, unsigned threads, F f) {
    parallelFor((n + block - 1) / block, threads, [&](size_t b, unsigned) {
        const size_t last = std::min(n, (b + 1) * block);
        for (size_t i = b * block; i < last; ++i)
            f(i);
    });
}

// Bounds of parts of [0, n) of about `per` work each, item i adding work(i) and a part
// beginning only at an item where opens(i); the first bound is 0, the last n. The parts
// depend on the work alone, not on the threads that will share them.
template <class Work, class Opens>
std::vector<size_t> partBounds(size_t n, size_t per, Work work, Opens opens) {
    std::vector<size_t> bounds{0};
    size_t done = 0;
    for (size_t i = 0; i < n; ++i) {
        if (done >= per && opens(i)) {
            bounds.push_back(i);
            done = 0;
        }
        done += work(i);
    }
    bounds.push_back(n);
    return bounds;
}

// Runs a and b at the same time, one of them on this thread (a, then b, when threads is
// 1); rethrows the first of their exceptions.
template <class A, class B>
void bothAtOnce(A a, B b, unsigned threads = 2) {
    parallelFor(2, threads, [&](size_t i, unsigned) { i == 0 ? a() : b(); });
}

// Merges the sorted runs of values between bounds (the first 0, the last values.size())
// in pairs on up to threads threads; equal values keep the order of their runs.
template <class T, class Before>
void mergeRuns(std::vector<T>& values, const std::vector<size_t>& bounds, Before before, unsigned threads) {
    const size_t nruns = bounds.size() - 1;
    if (nruns < 2)
        return;
    std::vector<T> merged(values.size());
    for (size_t width = 1; width < nruns; width *= 2) {
        const size_t npairs = (nruns + 2 * width - 1) / (2 * width);
        parallelFor(npairs, threads, [&](size_t pair, unsigned) {
            const size_t first = bounds[2 * width * pair];
            const size_t middle = bounds[std::min(nruns, 2 * width * pair + width)];
            const size_t last = bounds[std::min(nruns, 2 * width * (pair + 1))];
            std::merge(values.begin() + first, values.begin() + middle, values.begin() + middle, values.begin() + last,
                       merged.begin() + first, before);
        });
        values.swap(merged);
    }
}

// The sorted vectors of runs merged into one as mergeRuns merges them put side by
// side, the first round of merges reading them where they are.
template <class T, class Before>
std::vector<T> mergeVectors(const std::vector<const std::vector<T>*>& runs, Before before, unsigned threads) {
    const size_t npairs = (runs.size() + 1) / 2;
    auto second = [&](size_t pair) { return 2 * pair + 1 < runs.size() ? runs[2 * pair + 1] : nullptr; };
    std::vector<size_t> bounds{0};  // of the merged pairs
    for (size_t pair = 0; pair < npairs; ++pair)
        bounds.push_back(bounds.back() + runs[2 * pair]->size() + (second(pair) ? second(pair)->size() : 0));
    std::vector<T> merged(bounds.back());
    parallelFor(npairs, threads, [&](size_t pair, unsigned) {
        const std::vector<T>& a = *runs[2 * pair];
        const std::vector<T>* b = second(pair);
        if (b)
            std::merge(a.begin(), a.end(), b->begin(), b->end(), merged.begin() + bounds[pair], before);
        else
            std::copy(a.begin(), a.end(), merged.begin() + bounds[pair]);
    });
    mergeRuns(merged, bounds, before, threads);
    return merged;
}

// Sorts values by a strict total order on up to threads threads: parts sorted side by
// side, then merged in pairs. As the order is total, the result is std::sort's.
template <class T, class Before>
void parallelSort(std::vector<T>& values, Before before, unsigned threads) {
    const size_t nparts = std::min<size_t>(threads, std::max<size_t>(values.size() / 4096, 1));
    std::vector<size_t> bounds;
    for (size_t p = 0; p <= nparts; ++p)
        bounds.push_back(values.size() * p / nparts);
    parallelFor(nparts, threads, [&](size_t p, unsigned) {
        std::sort(values.begin() + bounds[p], values.begin() + bounds[p + 1], before);
    });
    mergeRuns(values, bounds, before, threads);
}

}  // namespace qesta
