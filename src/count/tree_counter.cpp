#include "count/tree_counter.hpp"

#include <algorithm>
#include <cassert>
#include <memory>
#include <optional>
#include <utility>

#include "newick/tree_from_newick.hpp"
#include "nexus/nexus_scan.hpp"
#include "tree/split.hpp"
#include "util/error.hpp"

namespace qesta {

namespace {

// The work of a key added up among all, against that of one merged into another map.
constexpr size_t kAddedUpCost = 4;

// Errors met while counting trees carry this prefix.
template <class Count>
void withErrorPrefix(Count count) {
    try {
        count();
    } catch (const XQesta& x) {
        throw XQesta("ERROR: " + std::string(x.what()));
    }
}

}  // namespace

TreeCounter::TreeCounter(unsigned ntax, unsigned nsubsets, int root_at)
    : _ntax(ntax),
      _root_at(root_at),
      _topologies(nsubsets),
      _plain(ntax, splitWords(ntax), root_at),
      _cache_children(2 * size_t(ntax)) {
    _ccdmap.reset(nsubsets, splitWords(ntax));
    for (unsigned t = 0; t < ntax; ++t)
        _cache_children[t] = t;
}

unsigned TreeCounter::countFile(TreeFileReader& file, const BurnIn& skip, unsigned subset) {
    bool first = true;
    return file.forEachStatement(skip, [&](std::string_view statement) {
        if (std::exchange(first, false))
            withErrorPrefix([&] { file.taxa().checkNumbering(); });
        countStatement(statement, file.numbering(), subset, file.name());
    });
}

// A statement's tree is counted the first way that takes it:
//  1. its description, as it stands in the statement, read plain (PlainTreeReader),
//     straight into its conditional clades, taxon numbers renumbered as they are read
//     (not for trees that name their taxa);
//  2. the description standardized (comments removed, taxa renumbered or names written
//     as numbers, which raises the statement's own errors), then read plain;
//  3. the standardized description built into a tree and the tree walked: the general
//     way, which takes every sound tree and gives each fault its message.
void TreeCounter::countStatement(std::string_view statement, const FileNumbering& numbering, unsigned subset,
                                 const std::string& file_name) {
    if (!numbering.named()) {
        std::optional<std::string_view> as_written = nexus::findPlainTreeDescription(statement);
        if (as_written && _plain.read(*as_written, &numbering.dense()))
            return countPlainTree(subset);
    }
    const std::string& description = _standardizer.standardize(statement, numbering);
    if (_plain.read(description, nullptr))
        return countPlainTree(subset);
    withErrorPrefix([&] {
        try {
            countBuiltTree(description, subset, file_name);
        } catch (const XLooksRooted& x) {
            throw XQesta(std::string(x.what()) + " (the trees look rooted: read them with --rooted)");
        }
    });
}

void TreeCounter::countPlainTree(unsigned subset) {
    const size_t n = _plain.size();
    _ccd_ids.resize(n);
    if (_ccdmap.nwords() <= PlainTreeReader::kWidestKeyed) {
        countPlainKeys(subset);
    } else {
        for (size_t i = 0; i < n; ++i)
            _ccd_ids[i] = countPlainNode(i, subset);
    }
    // Small clades are a coin toss among nodes: each id is written, and kept if large.
    _topology_key.resize(n);
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        _topology_key[kept] = _ccd_ids[i];
        kept += _plain.isLarge(i);
    }
    _topology_key.resize(kept);
    countTopology(subset);
}

// Every node keyed as read, the keys searched together, their slots fetched ahead:
// for trees of narrow splits, faster than finding node by node by their children.
void TreeCounter::countPlainKeys(unsigned subset) {
    _ccdmap.incrementConditionals(_plain.keys(), _plain.size(), subset, _ccd_ids.data());
}

// A node met before is found by its children; one met first, or turned over,
// is keyed from its children's splits.
CCDMap::Id TreeCounter::countPlainNode(size_t i, unsigned subset) {
    const PlainTreeReader::Inner& node = _plain.inner(i);
    if (node.turned)
        return countKeyedNode(i, subset);
    const uint64_t pair = ChildPairCache::pairOf(_cache_children[node.a], _cache_children[node.b]);
    const ChildPairCache::Entry entry = _pairs.find(pair);
    if (entry.pair != pair) {
        const CCDMap::Id ccd = countKeyedNode(i, subset);
        _pairs.add(pair, ccd, plainClade(i));
        return ccd;
    }
    _ccdmap.countConditional(entry.conditional, entry.clade, subset);
    setPlainClade(i, entry.clade);
    return entry.conditional;
}

CCDMap::Id TreeCounter::countKeyedNode(size_t i, unsigned subset) {
    _key_words.resize(3 * size_t(_ccdmap.nwords()));
    auto split_of = [this](PlainTreeReader::Child c) {
        return _plain.isLeaf(c) ? _plain.leafSplit(c) : _ccdmap.words(plainClade(c - _ntax));
    };
    _plain.key(i, split_of, _key_words.data());
    const CCDMap::Id ccd = _ccdmap.incrementConditional(_key_words.data(), subset);
    setPlainClade(i, _ccdmap.cladeOf(ccd));
    return ccd;
}

// After a tree read plain, the tree builder is readied as that tree would have left
// it, so that a faulty tree is refused in the same words whichever way the trees
// before it went.
// A rooted tree's outermost node of three children: the base of an unrooted tree.
bool TreeCounter::looksUnrooted(const Node& nd) const {
    const Node* third = nd._left_child->_right_sib->_right_sib;
    return _root_at == 0 && nd._parent && !nd._parent->_parent && !third->_right_sib;
}

void TreeCounter::countBuiltTree(const std::string& description, unsigned subset, const std::string& file_name) {
    if (_trees > 0 && !_tm._tree)
        prepareNewickTree(_tm, _ntax, _root_at == 0);
    buildTopologyFromNewick(_tm, description, _root_at);
    const Tree<Node>& tree = *_tm._tree;
    checkTaxonCount(tree, _ntax, file_name);
    const size_t nwords = _ccdmap.nwords();
    _key_words.resize(3 * nwords);
    _topology_key.clear();
    for (const Node* nd : tree._preorder) {
        const Node* left = nd->_left_child;
        if (!left)
            continue;
        const Node* right = left->_right_sib;
        assert(right);
        if (right->_right_sib)
            throw XQesta(std::string("Expecting all input trees to be binary, but found a polytomy") +
                         (looksUnrooted(*nd) ? " (the trees look unrooted: leave out --rooted)" : ""));
        if (!left->_split.isLessThan(right->_split))
            std::swap(left, right);
        assert(nd->_split.words().size() == nwords);
        uint64_t* key = _key_words.data();
        std::copy(nd->_split.words().begin(), nd->_split.words().end(), key);
        std::copy(left->_split.words().begin(), left->_split.words().end(), key + nwords);
        std::copy(right->_split.words().begin(), right->_split.words().end(), key + 2 * nwords);
        const CCDMap::Id ccd = _ccdmap.incrementConditional(key, subset);
        if (left->_left_child || right->_left_child)
            _topology_key.push_back(ccd);
    }
    countTopology(subset);
}

void TreeCounter::countTopology(unsigned subset) {
    _topologies[subset].add(_topology_key, 1, static_cast<CCDMap::Id>(_ccdmap.size() - 1));
    ++_trees;
}

void TreeCounter::merge(TreeCounter&& other, unsigned first) {
    assert(other._ntax == _ntax && other._root_at == _root_at &&
           first + other._topologies.size() <= _topologies.size());
    const SubsetTopologies::Ids ours =
        std::make_shared<const std::vector<CCDMap::Id>>(_ccdmap.addKeysOf(other._ccdmap));
    _ccdmap.addCountsOf(std::move(other._ccdmap), *ours, first);
    adopt(std::move(other), ours, first);
}

void TreeCounter::adopt(TreeCounter&& other, const SubsetTopologies::Ids& ours, unsigned first) {
    SubsetTopologies::Renumbered renumbered;
    for (size_t subset = 0; subset < other._topologies.size(); ++subset)
        _topologies[first + subset].adopt(std::move(other._topologies[subset]), ours, renumbered);
    _trees += other._trees;
}

// Added up in one go, each key of every counter handled on one of the threads, unless
// few threads would handle more keys than merging the others into the largest.
TreeCounter TreeCounter::addUp(std::vector<TreeCounter>&& counters, unsigned threads) {
    assert(!counters.empty());
    auto keys = [](const TreeCounter& c) { return c._ccdmap.size(); };
    const auto largest =
        std::max_element(counters.begin(), counters.end(),
                         [&](const TreeCounter& a, const TreeCounter& b) { return keys(a) < keys(b); });
    size_t all = 0;
    for (const TreeCounter& counter : counters)
        all += keys(counter);
    if ((all - keys(*largest)) * threads <= kAddedUpCost * all) {
        TreeCounter sum = std::move(*largest);
        for (TreeCounter& counter : counters)
            if (&counter != &*largest)
                sum.merge(std::move(counter));
        return sum;
    }
    const TreeCounter& any = counters.front();
    TreeCounter sum(any._ntax, static_cast<unsigned>(any._topologies.size()), any._root_at);
    std::vector<CCDMap*> maps;
    for (TreeCounter& counter : counters)
        maps.push_back(&counter._ccdmap);
    std::vector<std::vector<CCDMap::Id>> ids = sum._ccdmap.addUp(maps, threads);
    for (size_t k = 0; k < counters.size(); ++k) {
        TreeCounter& counter = counters[k];
        assert(counter._ntax == sum._ntax && counter._root_at == sum._root_at &&
               counter._topologies.size() == sum._topologies.size());
        sum.adopt(std::move(counter), std::make_shared<const std::vector<CCDMap::Id>>(std::move(ids[k])));
    }
    return sum;
}

std::vector<SubsetTopologies> TreeCounter::takeTopologies() {
    std::vector<SubsetTopologies> tables(_topologies.size());
    std::swap(tables, _topologies);
    return tables;
}

}  // namespace qesta
