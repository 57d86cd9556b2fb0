#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qesta {

// A way to sort up to most distinct values by counting for each the values below
// it: sort(values, n, sorted) puts values[i] at sorted[that count].
struct RankSort {
    void (*sort)(const uint32_t* values, size_t n, uint32_t* sorted);
    size_t most;
};

namespace detail {

// The kernels behind fastestRankSort: every one gives the same order. Each
// takes as many values as it ranks faster than the other ways sort them.
void rankSortScalar(const uint32_t* values, size_t n, uint32_t* sorted);
constexpr RankSort kScalarRankSort{rankSortScalar, 48};
#if defined(__x86_64__)
constexpr size_t kAvx2Most = 128;
void rankSortAvx2(const uint32_t* values, size_t n, uint32_t* sorted);
constexpr RankSort kAvx2RankSort{rankSortAvx2, kAvx2Most};
void rankSortAvx512(const uint32_t* values, size_t n, uint32_t* sorted);
constexpr RankSort kAvx512RankSort{rankSortAvx512, 192};
#endif

}  // namespace detail

// The fastest way this processor has.
RankSort fastestRankSort();

// Sorts vectors of distinct values, such as the ids of a topology: a few by
// ranking them, more by marking them in a bitmap up to the largest and reading
// it back when the bitmap is short beside the vector, else by their digits (a
// radix sort).
class DistinctSorter {
public:
    explicit DistinctSorter(RankSort rank = fastestRankSort()) : _rank(rank) {}

    void sort(std::vector<uint32_t>& values);
    // The same for values known to be at most max: none is looked for.
    void sort(std::vector<uint32_t>& values, uint32_t max);

private:
    void rankSort(std::vector<uint32_t>& values);
    // Values up to max.
    void radixSort(std::vector<uint32_t>& values, uint32_t max);
    static unsigned passes(unsigned bits, unsigned width) { return (bits + width - 1) / width; }

    static constexpr unsigned kWidestDigit = 11;
    static constexpr unsigned kMaxPasses = 8;  // of digits of four bits

    RankSort _rank;
    std::vector<uint64_t> _bits;  // all clear between calls
    std::vector<uint32_t> _scratch;
};

}  // namespace qesta
