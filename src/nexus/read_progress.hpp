#pragma once

#include <atomic>
#include <cstdint>

namespace qesta {

// How far the reading of tree files has come, for a progress line: bytes read from
// files and tree statements handed out, by every thread of the process.
struct ReadProgress {
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> trees{0};
};

ReadProgress& readProgress();

}  // namespace qesta
