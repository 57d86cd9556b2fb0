// Fuzz target: the Newick parser and rooting. The first byte picks the rooting
// (0: rooted, else the outgroup number); the rest is the tree description.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "treemanip.hpp"

namespace {

using qesta::Node;
using qesta::TreeManip;

// The clades of the built tree in preorder; nothing when the description is refused.
bool build(TreeManip<Node>& tm, const std::string& newick, int root_at, bool topology_only,
           std::vector<qesta::Split>& splits) {
    try {
        if (topology_only)
            tm.buildTopologyFromNewick(newick, root_at);
        else
            tm.buildFromNewick(newick, root_at);
    } catch (const qesta::XQesta&) {
        return false;
    }
    for (const Node* nd : tm._tree->_preorder)
        splits.push_back(nd->_split);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int root_at = data[0] % 8;
    std::string newick(reinterpret_cast<const char*>(data) + 1, size - 1);
    TreeManip<Node> full;
    TreeManip<Node> counted;
    std::vector<qesta::Split> full_splits;
    std::vector<qesta::Split> counted_splits;
    bool built = build(full, newick, root_at, false, full_splits);
    // The counting reader, which skips edge lengths, accepts what the full one does, with the same clades.
    bool counted_built = build(counted, newick, root_at, true, counted_splits);
    if ((built && !counted_built) || (built && counted_splits != full_splits))
        __builtin_trap();
    if (!built)
        return 0;
    // What is written reads back as the same tree.
    std::string written = full.makeNewick(5, false);
    std::vector<qesta::Split> again;
    if (!build(full, written, root_at, false, again) || again != full_splits || full.makeNewick(5, false) != written)
        __builtin_trap();
    return 0;
}
