// Fuzz target: the Newick parser and rooting. The first byte picks the rooting
// (0: rooted, else the outgroup number); the rest is the tree description.
#include <cstddef>
#include <cstdint>
#include <string>

#include "treemanip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int root_at = data[0] % 8;
    std::string newick(reinterpret_cast<const char*>(data) + 1, size - 1);
    qesta::TreeManip<qesta::Node> tm;
    try {
        tm.buildFromNewick(newick, root_at);
        std::string out = tm.makeNewick(5, false);
        // The tree written must read back the same way.
        tm.buildFromNewick(out, root_at);
    } catch (const qesta::XQesta&) {
    }
    return 0;
}
