/*
 * Carries the run's clade figures onto a tree read from a file. The first description is
 * standardized with the reader's numbering, built into a tree rooted by root_at and checked for
 * its taxon count. The clade list, reordered in place by w, is then indexed, and each internal
 * node takes its figures and comment from that index. The Newick text is written from the same
 * annotated tree.
 */
#include "summary/mapping.hpp"

#include <optional>

#include <boost/format.hpp>

#include "newick/newick_writer.hpp"
#include "newick/tree_from_newick.hpp"
#include "nexus/tree_file_reader.hpp"
#include "summary/consensus.hpp"
#include "tree/tree_manip.hpp"

namespace qesta {

namespace {

// The first tree description of the file; every statement must be sound.
std::string firstDescription(const std::string& file_name, TaxonTable& taxa) {
    TreeFileStream stream(file_name);
    TreeFileReader file(stream, file_name, taxa);
    DescriptionStandardizer standardizer;
    std::optional<std::string> first;
    file.forEachStatement(0, [&](std::string_view statement) {
        const std::string& description = standardizer.standardize(statement, file.numbering());
        if (!first)
            first = description;
    });
    if (!first)
        throw XQesta(boost::format("Found no tree description in mapto file %s") % file_name);
    return *first;
}

}  // namespace

void annotateTree(Tree<Node>& tree, const CladeIndex& index, unsigned threads) {
    std::vector<Node*> inner;
    // Pointers to the nodes' own splits, so figures set through them land in the tree; place i
    // here, in inner and in found is the same node.
    std::vector<Split*> splits;
    for (Node* nd : tree._preorder) {
        if (nd->_left_child) {
            inner.push_back(nd);
            splits.push_back(&nd->_split);
        }
    }
    const std::vector<char> found = setCladeFigures(splits, index, threads);
    for (size_t i = 0; i < inner.size(); ++i) {
        Split& s = inner[i]->_split;
        // All four are cleared before the comment is made from them, so an unmatched clade shows
        // zeros.
        if (!found[i]) {
            s._prob = 0.0;
            s._info = 0.0;
            s._dissonance = 0.0;
            s._ic = 0.0;
        }
        inner[i]->_comment = s.annotationComment();
    }
}

TreeManip<Node>::TreeShPtr mappedTree(const std::string& mapto_file, TaxonTable& taxa, CladeInfoList& clades,
                                      int root_at, unsigned threads) {
    TreeManip<Node> tm;
    buildFromNewick(tm, firstDescription(mapto_file, taxa), root_at);
    checkTaxonCount(*tm._tree, taxa.size(), mapto_file);
    // The order by w must be settled before the index is built over the list.
    sortCladeInfo(clades, &CladeInfo::w);
    annotateTree(*tm._tree, CladeIndex(clades), threads);
    return tm._tree;
}

std::string mapToTree(const std::string& mapto_file, TaxonTable& taxa, CladeInfoList& clades, int root_at,
                      unsigned threads) {
    return makeNewick(*mappedTree(mapto_file, taxa, clades, root_at, threads), 5, true);
}

}  // namespace qesta
