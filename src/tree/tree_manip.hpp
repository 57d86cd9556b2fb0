#pragma once

#include <memory>
#include <vector>

#include "tree/split.hpp"
#include "tree/tree.hpp"

namespace qesta {

// Walks, reroots and builds from splits the tree it owns (Newick reading and
// writing: newick/). Defined in tree_manip.cpp and instantiated there for Node.
template <class T>
class TreeManip {
public:
    using TreeShPtr = std::shared_ptr<Tree<T>>;

    TreeManip() { clear(); }
    virtual ~TreeManip() { clear(); }
    void clear() { _tree.reset(); }

    void refreshPreorder(T* root);
    T* rerootAtNodeNumber(int number);
    void buildStarTree(unsigned nleaves, int root_at);
    void buildFromSplitVector(const std::vector<Split>& split_vect, int root_at);

    TreeShPtr _tree;

private:
    void replaceByChild(T* m, T* x, T* t);
    void adoptTops(T* nd, const Split& s, std::vector<T*>& top);
    void linkChildrenOf(T* parent);
};

}  // namespace qesta
