/*
 * Counts the conditional clades and topology of each input tree for one subset at a time. A
 * description goes first to the plain reader, which yields clade keys without a tree; whatever it
 * declines is built as a tree and its keys are taken node by node. Both ways collect the ids of
 * the larger clades in _topology_key, which then goes into the subset's topology table. The tables
 * must have been set up for every subset before counting starts, and the first tree is always
 * built, as this sizes the clade map and creates the reader.
 */
#include <algorithm>
#include <cassert>
#include <string>

#include "nexus_scan.hpp"
#include "qesta.hpp"

namespace qesta {

namespace {

// Errors met while counting trees carry this prefix.
template <class Count>
void withErrorPrefix(Count count) {
    // Only XQesta is caught and thrown again with the prefix; other exceptions pass through
    // unchanged.
    try {
        count();
    } catch (const XQesta& x) {
        throw XQesta("ERROR: " + std::string(x.what()));
    }
}

}  // namespace

// Replaces any earlier tables with n empty ones; countTopology indexes them by subset unchecked,
// so n must exceed the largest subset.
void Qesta::resetTopologies(unsigned n) { _topologies.assign(n, TopologyTable()); }

void Qesta::processTrees(TreeManipShPtr tm, CCDMap& ccdmap, unsigned subset, unsigned nsubsets) {
    startTimer();
    if (!_newicks.empty())
        checkStandardNumbering();
    // Each description is freed once counted, and so is the list, so that a
    // file's trees are not held twice.
    for (std::string& newick : _newicks) {
        countTree(newick, tm, ccdmap, subset, nsubsets);
        // Swapping with an empty temporary gives the memory back, which clear() need not do.
        std::string().swap(newick);
    }
    std::vector<std::string>().swap(_newicks);
    stopTimer();
}

void Qesta::checkStandardNumbering() const {
    withErrorPrefix([this] {
        const size_t n = _taxon_number_map.size();
        for (const auto& taxon : _taxon_number_map)
            if (taxon.second < 1 || taxon.second > n)
                throw XQesta(boost::format("The first tree file's translate statement must number its %d taxa "
                                           "from 1 to %d, one name each") %
                             n % n);
    });
}

void Qesta::countTreeStatement(std::string_view statement, TreeManipShPtr tm, CCDMap& ccdmap, unsigned subset,
                               unsigned nsubsets) {
    std::optional<std::string_view> description = nexus::findPlainTreeDescription(statement);
    // The raw statement still has the current file's taxon numbers, so the reader maps them
    // through _standard_number. The standardized text further down is already renumbered, and
    // countTree passes null instead.
    if (description && countPlainTree(*description, &_standard_number, *tm, ccdmap, subset))
        return;
    // A tree with comments inside it (annotated nodes) is plain once they are
    // removed: countTree tries the plain way again.
    standardizeStatement(statement, _standardized);
    countTree(_standardized, tm, ccdmap, subset, nsubsets);
}

void Qesta::countTree(const std::string& description, TreeManipShPtr tm, CCDMap& ccdmap, unsigned subset,
                      unsigned nsubsets) {
    if (countPlainTree(description, nullptr, *tm, ccdmap, subset))
        return;
    withErrorPrefix([&] {
        tm->buildTopologyFromNewick(description, rootAt());
        const Tree<Node>& tree = *tm->_tree;
        // Checked before anything is counted, so a tree with the wrong number of taxa leaves no
        // counts behind.
        checkTaxonCount(tree, _tree_file_names[subset]);
        // Zero words means the map has not been sized yet; the first built tree shows how many
        // words a split takes.
        if (ccdmap.nwords() == 0 && !tree._preorder.empty())
            ccdmap.reset(nsubsets, static_cast<unsigned>(tree._preorder[0]->_split.words().size()));
        countTreeClades(tree, ccdmap, subset);
    });
    // The reader's buffers and root depend on the taxon count and rootAt(), so it is replaced when
    // either changes. It can only be made once the map knows its word count, for example 2 words
    // for 70 taxa.
    const unsigned ntax = static_cast<unsigned>(_taxon_number_map.size());
    if (ccdmap.nwords() != 0 && (!_plain_reader || !_plain_reader->fits(ntax, rootAt())))
        _plain_reader.emplace(ntax, ccdmap.nwords(), rootAt());
}

// Plain descriptions are read straight into their clades once a tree has been
// built: a later tree that is not plain then meets the same checks, in the
// same words, as it would have after any tree before it.
bool Qesta::countPlainTree(std::string_view description, const std::vector<unsigned>* renumber,
                           const TreeManip<Node>& tm, CCDMap& ccdmap, unsigned subset) {
    const unsigned ntax = static_cast<unsigned>(_taxon_number_map.size());
    // The order of the tests matters: the reader must exist before it is asked anything, and
    // read() comes last because it does the work. A failed read has touched only the reader's own
    // state, so the caller can start over with the same tree.
    if (!tm._tree || !_plain_reader || !_plain_reader->fits(ntax, rootAt()) ||
        !_plain_reader->read(description, renumber))
        return false;
    const size_t n = _plain_reader->size();
    _ccd_ids.resize(n);
    // The keys lie one after another, so the first one's address serves for all n. There is at
    // least one, since a successful read has closed and keyed the outermost node.
    ccdmap.incrementConditionals(_plain_reader->key(0), n, subset, _ccd_ids.data());
    _topology_key.clear();
    // A clade of two taxa can split in only one way, so it adds nothing to the topology. For the
    // rooted tree ((1,2),(3,4)) only the outermost node's id is kept.
    for (size_t i = 0; i < n; ++i)
        if (_plain_reader->isLarge(i))
            _topology_key.push_back(_ccd_ids[i]);
    countTopology(subset);
    return true;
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
        // Putting the smaller child first makes (1,2) and (2,1) the same key, and agrees with the
        // order the plain reader writes.
        if (!left->_split.isLessThan(right->_split))
            std::swap(left, right);
        const std::vector<uint64_t>& parent = nd->_split.words();
        // The copies below place the three splits at offsets 0, nwords and 2 * nwords, so each
        // must be exactly nwords long.
        assert(parent.size() == nwords);
        std::copy(parent.begin(), parent.end(), _key_words.begin());
        std::copy(left->_split.words().begin(), left->_split.words().end(), _key_words.begin() + nwords);
        std::copy(right->_split.words().begin(), right->_split.words().end(), _key_words.begin() + 2 * nwords);
        // If either child is itself an inner node, the clade holds three or more taxa.
        countConditionalClade(_key_words.data(), left->_left_child || right->_left_child, ccdmap, subset);
    }
    countTopology(subset);
}

void Qesta::countConditionalClade(const uint64_t* key, bool large, CCDMap& ccdmap, unsigned subset) {
    CCDMap::Id ccd = ccdmap.incrementConditional(key, subset);
    if (large)
        _topology_key.push_back(ccd);
}

// Relies on the caller having cleared _topology_key at the start of this tree; leftover ids would
// make it a different topology.
void Qesta::countTopology(unsigned subset) { _topologies[subset].add(_topology_key); }

}  // namespace qesta
