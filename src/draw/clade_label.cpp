/*
 * Turns a set of taxa into a short caption: the set bits become taxon numbers, sorted by rank, and
 * then either all the names are joined or just the two ends are shown with the count.
 */
#include "draw/clade_label.hpp"

#include <algorithm>

#include <boost/algorithm/string/join.hpp>

namespace qesta {

namespace {

constexpr size_t kMostNamed = 3;
constexpr size_t kLongestName = 24;  // characters (UTF-8 bytes of ASCII names)

std::string shortName(const std::string& name) {
    if (name.size() <= kLongestName)
        return name;
    // One place is kept for the ellipsis. name[cut] is the first byte dropped, so while it
    // continues a character the cut moves back to that character's start.
    size_t cut = kLongestName - 1;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)  // not inside a UTF-8 character
        --cut;
    return name.substr(0, cut) + "\u2026";
}

}  // namespace

std::string cladeLabel(const Split& clade, const std::vector<std::string>& names, const std::vector<unsigned>& rank) {
    std::vector<unsigned> members;
    for (unsigned t = 0; t < clade.ntax(); ++t)
        if (clade.isBitSet(t))
            members.push_back(t);
    std::sort(members.begin(), members.end(), [&rank](unsigned a, unsigned b) { return rank[a] < rank[b]; });
    if (members.size() <= kMostNamed) {
        std::vector<std::string> shown;
        for (unsigned t : members)
            shown.push_back(shortName(names[t]));
        return boost::algorithm::join(shown, ", ");
    }
    return shortName(names[members.front()]) + " ... " + shortName(names[members.back()]) + " (" +
           std::to_string(members.size()) + " taxa)";
}

}  // namespace qesta
