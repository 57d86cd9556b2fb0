#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qesta {

// A way to sort a few distinct values in place, up to most.
struct FewSort {
    void (*sort)(uint32_t* values, size_t n);
    size_t most;
};

namespace detail {

// The kernels behind fastestFewSort: every one gives the same order. Each
// takes as many values as it sorts faster than the other ways sort them.
// Counts for each value the values below it.
constexpr size_t kScalarMost = 32;
void rankSortScalar(uint32_t* values, size_t n);
constexpr FewSort kScalarRankSort{rankSortScalar, kScalarMost};
#if defined(__x86_64__)
// A sorting network in registers of eight lanes, or of sixteen.
constexpr size_t kAvx2Most = 128;
void networkSortAvx2(uint32_t* values, size_t n);
constexpr FewSort kAvx2NetworkSort{networkSortAvx2, kAvx2Most};
constexpr size_t kAvx512Most = 256;
void networkSortAvx512(uint32_t* values, size_t n);
constexpr FewSort kAvx512NetworkSort{networkSortAvx512, kAvx512Most};
#endif

}  // namespace detail

// The fastest way this processor has.
FewSort fastestFewSort();

// Sorts vectors of distinct values, such as the ids of a topology: a few in
// registers by a sorting network (or by ranking them), more by marking them in
// a bitmap up to the largest and reading it back when the bitmap is short
// beside the vector, else by their digits (a radix sort).
class DistinctSorter {
public:
    explicit DistinctSorter(FewSort few = fastestFewSort()) : _few(few) {}

    void sort(std::vector<uint32_t>& values);
    // The same for values known to be at most max: none is looked for.
    void sort(std::vector<uint32_t>& values, uint32_t max);

private:
    // Values up to max.
    void radixSort(std::vector<uint32_t>& values, uint32_t max);
    static unsigned passes(unsigned bits, unsigned width) { return (bits + width - 1) / width; }

    static constexpr unsigned kWidestDigit = 11;
    static constexpr unsigned kMaxPasses = 8;  // of digits of four bits

    FewSort _few;
    std::vector<uint64_t> _bits;  // all clear between calls
    std::vector<uint32_t> _scratch;
};

}  // namespace qesta
