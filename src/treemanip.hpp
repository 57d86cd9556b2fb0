#pragma once

#include <memory>
#include <string>
#include <vector>

#include "split.hpp"
#include "xqesta.hpp"

namespace qesta {

// One vertex of a tree; children form a singly linked list.
class Node {
public:
    Node() { clear(); }
    virtual ~Node() = default;
    virtual void clear() {
        _left_child = nullptr;
        _right_sib = nullptr;
        _parent = nullptr;
        _number = 0;
        _edge_length = 0.0;
    }

    Node* _left_child;
    Node* _right_sib;
    Node* _parent;
    int _number;
    std::string _name;
    double _edge_length;
    std::string _comment;
    Split _split;
};

// All nodes of one tree, held by value, and their preorder (root excluded).
template <class T>
class Tree {
public:
    virtual ~Tree() = default;

    bool _is_rooted = false;
    unsigned _nleaves = 0;
    std::vector<T*> _preorder;
    std::vector<T> _nodes;
};

// Builds, walks and writes the tree it owns. Defined in treemanip.cpp and
// instantiated there for Node.
template <class T>
class TreeManip {
public:
    using TreeShPtr = std::shared_ptr<Tree<T>>;

    TreeManip() { clear(); }
    virtual ~TreeManip() { clear(); }
    void clear() { _tree.reset(); }

    void buildFromNewick(std::string newick, int root_at);
    // As buildFromNewick, for trees only counted: edge lengths and leaf names are left unset.
    void buildTopologyFromNewick(const std::string& newick, int root_at);
    unsigned countNewickLeaves(const std::string& newick) const;
    void refreshPreorder(T* root);
    T* rerootAtNodeNumber(int number);
    void rerootHelper(T* m, T* t);
    std::string makeNewick(int precision, bool annotate) const;
    void buildStarTree(unsigned nleaves, int root_at);
    void buildFromSplitVector(const std::vector<Split>& split_vect, int root_at);

    TreeShPtr _tree;

private:
    void build(const std::string& newick, int root_at, bool keep_values);
    bool readUncounted(const std::string& newick, int root_at, bool keep_values);
    void prepareNewickTree(unsigned nleaves, bool rooted);
    void resetNodes();
    void rootNewickTree(int root_at);
    void replaceByChild(T* m, T* x, T* t);
    void gatherSubsetsBelow(T* nd, const Split& s);

    Split _taxa_seen;  // taxa met by the Newick reader so far
};

using TreeManipShPtr = std::shared_ptr<TreeManip<Node>>;

}  // namespace qesta
