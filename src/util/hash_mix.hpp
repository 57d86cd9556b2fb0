#pragma once

#include <cstdint>

namespace qesta {

// Final avalanche of a 64-bit hash: every input bit affects every output bit.
inline uint64_t finalMix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace qesta
