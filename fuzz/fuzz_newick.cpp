// Fuzz target: the Newick parser and rooting. The first byte picks the rooting
// (0: rooted, else the outgroup number); the rest is the tree description.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "newick/newick_scan.hpp"
#include "newick/newick_writer.hpp"
#include "newick/plain_tree_reader.hpp"
#include "newick/tree_from_newick.hpp"
#include "tree/tree_manip.hpp"
#include "util/error.hpp"

namespace {

using qesta::Node;
using qesta::TreeManip;

// The clades of the built tree in preorder; nothing when the description is refused.
bool build(TreeManip<Node>& tm, const std::string& newick, int root_at, bool topology_only,
           std::vector<qesta::Split>& splits) {
    try {
        if (topology_only)
            qesta::buildTopologyFromNewick(tm, newick, root_at);
        else
            qesta::buildFromNewick(tm, newick, root_at);
    } catch (const qesta::XQesta&) {
        return false;
    }
    for (const Node* nd : tm._tree->_preorder)
        splits.push_back(nd->_split);
    return true;
}

using Key = std::vector<uint64_t>;

// The conditional-clade keys of a built binary tree, sorted; false for a polytomy.
bool builtKeys(const TreeManip<Node>& tm, std::vector<Key>& keys) {
    for (const Node* nd : tm._tree->_preorder) {
        const Node* a = nd->_left_child;
        if (!a)
            continue;
        const Node* b = a->_right_sib;
        if (!b || b->_right_sib)
            return false;
        if (b->_split.isLessThan(a->_split))
            std::swap(a, b);
        Key key = nd->_split.words();
        key.insert(key.end(), a->_split.words().begin(), a->_split.words().end());
        key.insert(key.end(), b->_split.words().begin(), b->_split.words().end());
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    return true;
}

// A description the plain reader takes is one the builder builds, binary, to the same keys.
void checkPlainReader(const std::string& newick, int root_at, const TreeManip<Node>* built, unsigned ntax) {
    if (ntax == 0 || ntax > 300)
        return;
    const unsigned nwords = (ntax - 1) / 64 + 1;
    qesta::PlainTreeReader reader(ntax, nwords, root_at);
    if (!reader.read(newick, nullptr))
        return;
    std::vector<Key> expected;
    if (!built || built->_tree->_nleaves != ntax || !builtKeys(*built, expected))
        __builtin_trap();
    std::vector<uint64_t> words(reader.size() * 3 * nwords);
    auto split_of = [&](qesta::PlainTreeReader::Child c) {
        return reader.isLeaf(c) ? reader.leafSplit(c) : &words[(c - ntax) * 3 * nwords];
    };
    std::vector<Key> keys;
    for (size_t i = 0; i < reader.size(); ++i) {
        reader.key(i, split_of, &words[i * 3 * nwords]);
        keys.emplace_back(&words[i * 3 * nwords], &words[(i + 1) * 3 * nwords]);
    }
    std::sort(keys.begin(), keys.end());
    if (keys != expected)
        __builtin_trap();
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
    checkPlainReader(newick, root_at, counted_built ? &counted : nullptr,
                     counted_built ? counted._tree->_nleaves : qesta::countNewickLeaves(newick));
    if (!built)
        return 0;
    // What is written reads back as the same tree.
    std::string written = qesta::makeNewick(*full._tree, 5, false);
    std::vector<qesta::Split> again;
    if (!build(full, written, root_at, false, again) || again != full_splits ||
        qesta::makeNewick(*full._tree, 5, false) != written)
        __builtin_trap();
    return 0;
}
