#pragma once

#include <string>

#include "summary/clade_info.hpp"
#include "tree/split.hpp"

namespace qesta {

// Internode certainty of a clade of posterior p1 against a conflicting clade of posterior p2.
double internodeCertainty(double p1, double p2);

// Sets q's P, I and D from its own entry of clades (sorted by w) and its IC against
// the first later entry that conflicts with it. False if q has no entry.
bool setCladeFigures(Split& q, const CladeInfoList& clades);

// The majority-rule consensus of the clades (those of w above one half) as Newick
// text, every clade annotated with its P, I, D and IC; empty for the star tree.
// Rooted as root_at says. Leaves the clades sorted by w.
std::string buildMajorityRuleTree(CladeInfoList& clades, int root_at);

}  // namespace qesta
