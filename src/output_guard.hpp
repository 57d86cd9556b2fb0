#pragma once

#include <string>
#include <vector>

#include "xqesta.hpp"

namespace qesta {

// A file the run reads, and what it is to the run ("list file", "tree file", ...).
struct InputFile {
    std::string role;
    std::string name;
};

// An output path that names an input file.
class XOutputClash : public XQesta {
public:
    using XQesta::XQesta;
};

// Throws XOutputClash when an output path names the same file as an input (same
// device and inode, however either is spelled). Paths that do not exist clash with nothing.
void checkOutputsSpareInputs(const std::vector<std::string>& outputs, const std::vector<InputFile>& inputs);

}  // namespace qesta
