/*
 * Turns a list of clade figures into annotated trees, either built from the majority clades or
 * read from a given file. Both ways sort the list by w first, then scan it in that order to give
 * each clade its figures and internode certainty. The tree leaves as a Newick string; an empty one
 * from the majority way means that no clade passed one half, and the file writer relies on that.
 */
#include <cassert>
#include <cmath>
#include <memory>

#include <boost/algorithm/string/join.hpp>
#include <boost/format.hpp>

#include "qesta.hpp"

namespace qesta {

namespace {

const double ln2 = 0.6931471805599453;

// Internode certainty of a clade of posterior p1 against a conflicting clade of posterior p2.
double internodeCertainty(double p1, double p2) {
    // The two posteriors are scaled to sum to 1 and the result is one minus their entropy in bits.
    // Equal posteriors give 0; 0.6 against 0.2 gives a = 0.75, b = 0.25 and about 0.19.
    double a = p1 / (p1 + p2);
    double b = p2 / (p1 + p2);
    return 1.0 + a * std::log(a) / ln2 + b * std::log(b) / ln2;
}

// The clades of a list, parsed once so that scans compare words only.
std::vector<Split> parseClades(const CladeInfoList& list) {
    std::vector<Split> splits(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        splits[i].createFromPattern(list[i].pattern);
    return splits;
}

// Clades of a list sorted by w whose w is above one half.
std::vector<Split> majorityClades(const CladeInfoList& sorted) {
    std::vector<Split> majority;
    for (const CladeInfo& entry : sorted) {
        // Stopping at the first low entry needs the list in descending order of w. Exactly 0.5 is
        // left out, since two conflicting clades could both reach it.
        if (entry.values[2] <= 0.5)
            break;
        majority.emplace_back();
        majority.back().createFromPattern(entry.pattern);
    }
    return majority;
}

// Takes q's P, I and D from its own entry of the list (sorted by w) and its IC
// against the first later entry that conflicts with it. False if q has no entry.
bool setCladeFigures(Split& q, const CladeInfoList& list, const std::vector<Split>& clades) {
    // clades must be the parsed patterns of list in the same order, as one index serves both.
    // Conflicting entries ahead of q's own are passed over because matched is still false there.
    bool matched = false;
    for (size_t i = 0; i < list.size(); ++i) {
        if (q == clades[i]) {
            q._info = list[i].values[0];
            q._prob = list[i].values[2];
            q._dissonance = list[i].values[1];
            matched = true;
        } else if (matched && clades[i].conflictsWith(q)) {
            q._ic = internodeCertainty(q._prob, list[i].values[2]);
            return true;
        }
    }
    // No later entry conflicts with q, so its certainty is the full 1.
    if (matched)
        q._ic = 1.0;
    return matched;
}

}  // namespace

void Qesta::buildMajorityRuleTree(CladeInfoList& clade_info, CladeInfoList& lookup, std::string& newick) {
    startTimer();
    newick.clear();
    sortCladeInfo(clade_info, 2);
    if (&lookup != &clade_info)
        sortCladeInfo(lookup, 2);

    std::vector<Split> majority = majorityClades(clade_info);
    if (majority.empty())
        return;

    // Parsed only after the sort, so that position i means the same clade here and in lookup.
    const std::vector<Split> lookup_clades = parseClades(lookup);
    for (Split& q : majority) {
        // The call stays outside the assert because it fills in q's figures; a build with NDEBUG
        // would drop it otherwise.
        [[maybe_unused]] bool split_found = setCladeFigures(q, lookup, lookup_clades);
        assert(split_found);
    }

    TreeManip<Node> tm;
    tm.buildFromSplitVector(majority, rootAt());
    newick = tm.makeNewick(5, true);
    stopTimer();
}

void Qesta::writeTreeFile(const std::string& name, const std::string& newick) {
    startTimer();
    if (newick.empty()) {
        _report_out << "Majority rule tree is the star tree: no tree file written.\n";
        return;
    }
    const std::string file_name = str(boost::format("%s-%s.tre") % _outfile_prefix % name);
    openOutput(_tree_out, file_name);
    _tree_out << "#nexus\n\nbegin trees;\n  translate\n";
    // Slots are filled by taxon number, since the map itself runs in name order: taxon 3 goes to
    // slot 2 whatever its name.
    std::vector<std::string> translate(_taxon_number_map.size());
    for (const auto& [taxon, number] : _taxon_number_map) {
        assert(number >= 1 && number <= translate.size());
        translate[number - 1] = str(boost::format("    %d '%s'") % number % taxon);
    }
    _tree_out << boost::algorithm::join(translate, ",\n") << ";\n";
    _tree_out << "tree majrule = " << newick << ";\nend;\n";
    closeOutput(_tree_out, file_name);
    stopTimer();
}

void Qesta::mapToTree(const std::string& mapto_file, CladeInfoList& clade_info, std::string& newick) {
    startTimer();
    // Must precede the rootAt() call below, which reads _rooted; the setting stays changed after
    // this method returns.
    _rooted = _mapto_rooted;
    newick.clear();
    std::vector<std::string> descriptions;
    {
        // The scope frees the file's text before the tree is built.
        std::string text = readWholeFile(mapto_file);
        descriptions = readTreefile(text, 0, mapto_file);
    }
    if (descriptions.empty())
        throw XQesta(boost::format("Found no tree description in mapto file %s") % mapto_file);

    auto tm = std::make_shared<TreeManip<Node>>();
    tm->buildFromNewick(descriptions[0], rootAt());
    checkTaxonCount(*tm->_tree, mapto_file);
    // annotateTree takes the list as it stands, so the order that setCladeFigures needs is made
    // here.
    sortCladeInfo(clade_info, 2);
    annotateTree(tm, clade_info);
    newick = tm->makeNewick(5, true);
    stopTimer();
}

void Qesta::annotateTree(TreeManipShPtr tm, CladeInfoList& clade_info) {
    const std::vector<Split> clades = parseClades(clade_info);
    for (Node* nd : tm->_tree->_preorder) {
        if (!nd->_left_child)
            continue;
        Split& s = nd->_split;
        // A clade of the mapped tree that is missing from the list leaves s untouched, so all four
        // figures are set to zero.
        if (!setCladeFigures(s, clade_info, clades)) {
            s._prob = 0.0;
            s._info = 0.0;
            s._dissonance = 0.0;
            s._ic = 0.0;
        }
        nd->_comment = s.annotationComment();
    }
}

}  // namespace qesta
