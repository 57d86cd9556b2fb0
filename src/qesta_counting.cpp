#include <algorithm>
#include <cassert>
#include <string>

#include "qesta.hpp"

namespace qesta {

namespace {

// Trees are read as taxa 1..n, each of which must have a name.
void checkStandardNumbering(const std::map<std::string, unsigned>& taxon_number_map) {
    const size_t n = taxon_number_map.size();
    for (const auto& taxon : taxon_number_map)
        if (taxon.second < 1 || taxon.second > n)
            throw XQesta(boost::format("The first tree file's translate statement must number its %d taxa from 1 "
                                       "to %d, one name each") %
                         n % n);
}

}  // namespace

void Qesta::resetTopologies(unsigned n) { _topologies.assign(n, TopologyTable()); }

void Qesta::processTrees(TreeManipShPtr tm, CCDMap& ccdmap, unsigned subset, unsigned nsubsets) {
    startTimer();
    const int root_at = rootAt();
    try {
        if (!_newicks.empty())
            checkStandardNumbering(_taxon_number_map);
        // Each description is freed once built, and so is the list, so that a
        // file's trees are not held twice.
        for (std::string& newick : _newicks) {
            tm->buildTopologyFromNewick(newick, root_at);
            std::string().swap(newick);
            const Tree<Node>& tree = *tm->_tree;
            checkTaxonCount(tree, _tree_file_names[subset]);
            if (ccdmap.nwords() == 0 && !tree._preorder.empty())
                ccdmap.reset(nsubsets, static_cast<unsigned>(tree._preorder[0]->_split.words().size()));
            countTreeClades(tree, ccdmap, subset);
        }
    } catch (const XQesta& x) {
        throw XQesta("ERROR: " + std::string(x.what()));
    }
    std::vector<std::string>().swap(_newicks);
    stopTimer();
}

void Qesta::checkTaxonCount(const Tree<Node>& tree, const std::string& file_name) const {
    if (tree._nleaves != _taxon_number_map.size())
        throw XQesta(boost::format("A tree description in file %s has %d taxa, but the tree files define %d") %
                     file_name % tree._nleaves % _taxon_number_map.size());
}

void Qesta::countTreeClades(const Tree<Node>& tree, CCDMap& ccdmap, unsigned subset) {
    const size_t nwords = ccdmap.nwords();
    _key_words.resize(3 * nwords);
    _topology_key.clear();
    for (const Node* nd : tree._preorder) {
        const Node* left = nd->_left_child;
        if (!left)
            continue;
        const Node* right = left->_right_sib;
        assert(right);
        if (right->_right_sib)
            throw XQesta("Expecting all input trees to be binary, but found a polytomy");
        if (!left->_split.isLessThan(right->_split))
            std::swap(left, right);
        const std::vector<uint64_t>& parent = nd->_split.words();
        assert(parent.size() == nwords);
        ccdmap.increment(parent.data(), 1, subset);
        std::copy(parent.begin(), parent.end(), _key_words.begin());
        std::copy(left->_split.words().begin(), left->_split.words().end(), _key_words.begin() + nwords);
        std::copy(right->_split.words().begin(), right->_split.words().end(), _key_words.begin() + 2 * nwords);
        CCDMap::Id ccd = ccdmap.increment(_key_words.data(), 3, subset);
        if (left->_left_child || right->_left_child)  // three or more taxa
            _topology_key.push_back(ccd);
    }
    _topologies[subset].add(_topology_key);
}

}  // namespace qesta
