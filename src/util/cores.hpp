#pragma once

namespace qesta {

// The number of cores this process may run on (at least 1).
unsigned availableCores();

}  // namespace qesta
