/*
 * Stats each output path and compares it with each input, throwing at the first pair that is one
 * file. It protects inputs only when called before the outputs are opened for writing.
 */
#include "output_guard.hpp"

#include <sys/stat.h>

#include <boost/format.hpp>

namespace qesta {

namespace {

// An inode number is unique only within its device, so both must match.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

void checkOutputsSpareInputs(const std::vector<std::string>& outputs, const std::vector<InputFile>& inputs) {
    for (const std::string& output : outputs) {
        struct stat out_stat;
        if (output.empty() || stat(output.c_str(), &out_stat) != 0)
            continue;
        for (const InputFile& input : inputs) {
            struct stat in_stat;
            if (!input.name.empty() && stat(input.name.c_str(), &in_stat) == 0 && sameFile(out_stat, in_stat))
                throw XOutputClash(boost::format("Output file %s would overwrite the %s %s: choose another --outfile") %
                                   output % input.role % input.name);
        }
    }
}

}  // namespace qesta
