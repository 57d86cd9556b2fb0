#pragma once

// Sixty-four characters of Newick text at a time: where its structural
// characters are and whether it holds only what a plain description may.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qesta {

// What marking a text found besides the node marks.
struct NewickMarks {
    size_t colons = 0;  // ':' characters
    bool plain = true;  // every character is structural or of an edge length
};

// Marks windows [0, nwindows) of 64 characters at p: sets nodes[w] (bit i:
// character i of window w is '(' ')' or ','), and adds to marks.
using MarkWindows = void (*)(const char* p, size_t nwindows, uint64_t* nodes, NewickMarks& marks);

namespace detail {

// The kernels behind fastestMarkWindows (newick_marks.cpp): every one gives the same marks.
void markWindowsBytewise(const char* p, size_t nwindows, uint64_t* nodes, NewickMarks& marks);
#if defined(__x86_64__)
void markWindowsSse2(const char* p, size_t nwindows, uint64_t* nodes, NewickMarks& marks);
void markWindowsAvx2(const char* p, size_t nwindows, uint64_t* nodes, NewickMarks& marks);
#endif

}  // namespace detail

// The fastest way this processor has.
MarkWindows fastestMarkWindows();

// Marks text[0, n) into nodes[0, (n + 63) / 64), the text past n read as digits.
inline NewickMarks markText(MarkWindows mark, const char* text, size_t n, uint64_t* nodes) {
    NewickMarks marks;
    const size_t full = n / 64;
    mark(text, full, nodes, marks);
    if (n % 64 != 0) {
        char window[64];
        std::fill(std::copy(text + 64 * full, text + n, window), window + 64, '0');
        mark(window, 1, nodes + full, marks);
    }
    return marks;
}

}  // namespace qesta
