#pragma once

#include <cstdint>
#include <string>

#include "run/settings.hpp"

namespace qesta {

inline const std::string program_name = "qesta";
inline constexpr uint32_t major_version = 1;
inline constexpr uint32_t minor_version = 0;
inline constexpr uint32_t patch_version = 0;

// Settles the options (the command line first, then qesta.conf), answers help and
// version requests, checks what it can and echoes the settings on standard output.
// Ends the process with status 1 on a request or a missing input; option errors are
// raised as the option parser's errors.
RunSettings processCommandLineOptions(int argc, const char* argv[]);

}  // namespace qesta
