/*
 * Counts the cores in the calling thread's affinity mask, or 1 when unreadable.
 */
#include "util/cores.hpp"

#include <sched.h>

namespace qesta {

unsigned availableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

}  // namespace qesta
