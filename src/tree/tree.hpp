#pragma once

#include <string>
#include <vector>

#include "tree/split.hpp"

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

}  // namespace qesta
