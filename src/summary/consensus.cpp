#include "summary/consensus.hpp"

#include <cassert>
#include <cmath>
#include <vector>

#include "newick/newick_writer.hpp"
#include "tree/tree_manip.hpp"
#include "util/math.hpp"

namespace qesta {

namespace {

// Clades of a list sorted by w whose w is above one half.
std::vector<Split> majorityClades(const CladeInfoList& sorted) {
    std::vector<Split> majority;
    for (const CladeInfo& clade : sorted) {
        if (clade.w <= 0.5)
            break;
        majority.push_back(clade.split);
    }
    return majority;
}

}  // namespace

double internodeCertainty(double p1, double p2) {
    double a = p1 / (p1 + p2);
    double b = p2 / (p1 + p2);
    return 1.0 + a * std::log(a) / kLn2 + b * std::log(b) / kLn2;
}

bool setCladeFigures(Split& q, const CladeInfoList& clades) {
    bool matched = false;
    for (const CladeInfo& clade : clades) {
        if (q == clade.split) {
            q._info = clade.ipct;
            q._prob = clade.w;
            q._dissonance = clade.d;
            matched = true;
        } else if (matched && clade.split.conflictsWith(q)) {
            q._ic = internodeCertainty(q._prob, clade.w);
            return true;
        }
    }
    if (matched)
        q._ic = 1.0;
    return matched;
}

std::string buildMajorityRuleTree(CladeInfoList& clades, int root_at) {
    sortCladeInfo(clades, &CladeInfo::w);
    std::vector<Split> majority = majorityClades(clades);
    if (majority.empty())
        return "";
    for (Split& q : majority) {
        [[maybe_unused]] bool found = setCladeFigures(q, clades);
        assert(found);
    }
    TreeManip<Node> tm;
    tm.buildFromSplitVector(majority, root_at);
    return makeNewick(*tm._tree, 5, true);
}

}  // namespace qesta
