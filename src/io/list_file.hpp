#pragma once

#include <string>
#include <vector>

namespace qesta {

// The pieces between runs of whitespace: an empty first piece when text starts with
// whitespace, never an empty last one, the whole text when it holds no whitespace.
std::vector<std::string> splitOnWhitespace(const std::string& text);

// The tree file names of a list file, in the order in which they stand.
std::vector<std::string> readListfile(const std::string& name);

}  // namespace qesta
