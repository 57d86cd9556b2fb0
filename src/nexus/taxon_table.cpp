#include "nexus/taxon_table.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <boost/format.hpp>

#include "nexus/nexus_scan.hpp"

namespace qesta {

namespace {

// A run of decimal digits as an unsigned 32-bit number; nothing when it overflows.
std::optional<unsigned> parseNumber(std::string_view digits) {
    std::uint64_t value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

using TaxonMap = std::map<unsigned, std::string>;  // a file's number -> name
using TaxonNumberMap = std::map<std::string, unsigned>;

// The standard-numbering entry of every taxon of taxon_map, in number order. The first file
// of a run sets the numbering (a name given twice keeps its last number); later files must
// name the same taxa.
std::vector<TaxonNumberMap::const_iterator> standardEntries(const TaxonMap& taxon_map,
                                                            TaxonNumberMap& taxon_number_map) {
    std::vector<TaxonNumberMap::const_iterator> entries;
    entries.reserve(taxon_map.size());
    if (taxon_number_map.empty()) {
        for (const auto& [number, name] : taxon_map)
            entries.push_back(taxon_number_map.insert_or_assign(name, number).first);
        return entries;
    }
    if (taxon_map.size() != taxon_number_map.size())
        throw XQesta("Qesta requires taxa to be the same for all tree files processed.");
    for (const auto& taxon : taxon_map) {
        auto standard = taxon_number_map.find(taxon.second);
        if (standard == taxon_number_map.end())
            throw XQesta(
                boost::format("Taxon name (%s) does not match any name stored for tree files read previously") %
                taxon.second);
        entries.push_back(standard);
    }
    return entries;
}

// Taxon numbers up to this many past twice the taxon count get a slot in the dense lookup
// table; sparser numbering falls back to the maps.
constexpr std::size_t dense_slack = 1024;

void fillDense(const TaxonMap& taxon_map, const std::vector<TaxonNumberMap::const_iterator>& entries,
               std::vector<unsigned>& standard_number) {
    std::size_t size = 0;
    if (!taxon_map.empty())
        size = std::min<std::size_t>(std::size_t{taxon_map.rbegin()->first} + 1, 2 * taxon_map.size() + dense_slack);
    standard_number.assign(size, 0);
    auto entry = entries.begin();
    for (auto taxon = taxon_map.begin(); taxon != taxon_map.end() && taxon->first < size; ++taxon, ++entry)
        standard_number[taxon->first] = (*entry)->second;
}

// Adds number -> name unless number is there already; returns the name it has then.
const std::string& addTaxon(TaxonMap& taxon_map, unsigned number, std::string_view name) {
    // Translate statements usually count upwards: then the new entry goes at the end.
    if (taxon_map.empty() || taxon_map.rbegin()->first < number)
        return taxon_map.emplace_hint(taxon_map.end(), number, name)->second;
    return taxon_map.try_emplace(number, name).first->second;
}

}  // namespace

XUndefinedTaxonNumber::XUndefinedTaxonNumber(std::string_view digits)
    : XQesta(boost::format("Tree description uses taxon number %s, which its translate statement does not define") %
             digits),
      _digits(digits) {}

unsigned FileNumbering::standardNumber(std::string_view digits) const {
    std::optional<unsigned> number = parseNumber(digits);
    if (number && *number < _dense.size() && _dense[*number] != 0)
        return _dense[*number];
    auto standard = number ? _standard.find(*number) : _standard.end();
    if (standard == _standard.end())
        throw XUndefinedTaxonNumber(digits);
    return standard->second;
}

FileNumbering TaxonTable::readTranslate(std::optional<std::string_view> body) {
    if (!body)
        throw XQesta("regex failed to find translate statement in tree file");
    TaxonMap taxon_map;
    nexus::TranslateEntry entry;
    for (std::size_t pos = 0; nexus::nextTranslateEntry(*body, pos, entry);) {
        std::optional<unsigned> number = parseNumber(entry.number);
        if (!number)
            throw XQesta("Could not interpret taxon index in translate statement as a number");
        const std::string& stored = addTaxon(taxon_map, *number, entry.name);
        if (stored != entry.name)
            throw XQesta(boost::format("Taxon name (%s) does not match name already associated (%s) with taxon %d") %
                         entry.name % stored % *number);
    }
    const std::vector<TaxonNumberMap::const_iterator> entries = standardEntries(taxon_map, _taxon_number_map);
    FileNumbering numbering;
    fillDense(taxon_map, entries, numbering._dense);
    auto standard = entries.begin();
    for (auto taxon = taxon_map.begin(); taxon != taxon_map.end(); ++taxon, ++standard)
        numbering._standard.emplace_hint(numbering._standard.end(), taxon->first, (*standard)->second);
    return numbering;
}

void TaxonTable::checkNumbering() const {
    const size_t n = size();
    for (const auto& taxon : _taxon_number_map)
        if (taxon.second < 1 || taxon.second > n)
            throw XQesta(boost::format("The first tree file's translate statement must number its %d taxa from 1 to "
                                       "%d, one name each") %
                         n % n);
}

std::string TaxonTable::name(unsigned number) const {
    for (const auto& [name, standard] : _taxon_number_map)
        if (standard == number)
            return name;
    return "";
}

std::vector<std::pair<unsigned, std::string>> TaxonTable::byNumber() const {
    std::vector<std::pair<unsigned, std::string>> taxa;
    taxa.reserve(size());
    for (const auto& [name, number] : _taxon_number_map)
        taxa.emplace_back(number, name);
    std::sort(taxa.begin(), taxa.end());
    return taxa;
}

}  // namespace qesta
