#pragma once

#include <string>

namespace qesta {

// Appends printf-style formatted text to out (the fast path for long listings).
void appendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qesta
