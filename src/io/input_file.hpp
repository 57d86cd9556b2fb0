#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace qesta {

// Input files and the errors that every reader of one shares.

// Opens a regular file for reading: directories, pipes and devices give no size, or never end.
std::ifstream openInputFile(const std::string& name);

// Throws "Could not read file NAME" for the first of the files that cannot be opened:
// a run checks every file it will read before it reads any.
void checkReadable(const std::vector<std::string>& names);

XQesta unreadableFile(const std::string& name);
XQesta emptyFile(const std::string& name);
// A NUL would end a file name early and passes into names and messages unseen.
void checkNoNul(const char* data, std::size_t n, const std::string& name);

// The whole text of a file, every byte as it stands.
std::string readWholeFile(const std::string& name);

}  // namespace qesta
