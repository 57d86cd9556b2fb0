/*
 * Lays the taxon names out by index, then reads a clade's set bits as indices into that list.
 */
#include "summary/clade_names.hpp"

namespace qesta {

std::vector<std::string> taxonNames(const TaxonTable& taxa) {
    std::vector<std::string> names;
    for (const auto& [number, name] : taxa.byNumber()) {
        // Numbers must come ascending: a smaller one after a larger would cut names off. A skipped
        // number leaves an empty name.
        names.resize(number);
        names[number - 1] = name;
    }
    return names;
}

std::vector<std::string> cladeTaxa(const Split& clade, const std::vector<std::string>& names) {
    std::vector<std::string> members;
    for (unsigned t = 0; t < clade.ntax(); ++t)
        if (clade.isBitSet(t))
            members.push_back(names[t]);
    return members;
}

}  // namespace qesta
