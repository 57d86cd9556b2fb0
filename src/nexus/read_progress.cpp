/*
 * Hands every caller one shared set of reading counters, which lasts until the process ends.
 */
#include "nexus/read_progress.hpp"

namespace qesta {

ReadProgress& readProgress() {
    static ReadProgress progress;
    return progress;
}

}  // namespace qesta
