#pragma once

#include <cstdint>
#include <vector>

namespace qesta {

// Sorts vectors of distinct values, such as the ids of a topology: a few by
// counting for each the values below it, more by marking them in a bitmap up to
// the largest and reading it back when the bitmap is short beside the vector,
// else by their digits (a radix sort).
class DistinctSorter {
public:
    void sort(std::vector<uint32_t>& values);
    // The same for values known to be at most max: none is looked for.
    void sort(std::vector<uint32_t>& values, uint32_t max);

private:
    static void rankSort(std::vector<uint32_t>& values);
    // Values up to max.
    void radixSort(std::vector<uint32_t>& values, uint32_t max);
    static unsigned passes(unsigned bits, unsigned width) { return (bits + width - 1) / width; }

    static constexpr unsigned kWidestDigit = 11;
    static constexpr unsigned kMaxPasses = 8;  // of digits of four bits

    std::vector<uint64_t> _bits;  // all clear between calls
    std::vector<uint32_t> _scratch;
};

}  // namespace qesta
