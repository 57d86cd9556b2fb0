#pragma once

#include <cstdint>
#include <vector>

namespace qesta {

// Sorts vectors of distinct values, such as the ids of a topology: a few by
// counting for each the values below it, more by marking them in a bitmap up to
// the largest and reading it back when the bitmap is short beside the vector,
// else by their bytes (a radix sort).
class DistinctSorter {
public:
    void sort(std::vector<uint32_t>& values);

private:
    static void rankSort(std::vector<uint32_t>& values);
    void radixSort(std::vector<uint32_t>& values);

    std::vector<uint64_t> _bits;  // all clear between calls
    std::vector<uint32_t> _scratch;
};

}  // namespace qesta
