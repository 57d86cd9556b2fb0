/*
 * Maps each tree file's own taxon numbers or names to one numbering shared by the whole run. The
 * first file that goes through readTranslate or readNames fills the empty table; later files are
 * checked against it and leave it as it is, so the order of the files decides the numbering. Both
 * calls return a FileNumbering with its own lookup data, which is then asked label by label:
 * standardNumber for digits, numberOf for names. Input that does not fit ends in an XQesta, and
 * the two derived exceptions carry the details that let a caller add the file's name.
 */
#include "nexus/taxon_table.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>

#include <boost/algorithm/string/join.hpp>
#include <boost/format.hpp>

#include "nexus/nexus_scan.hpp"

namespace qesta {

namespace {

// A run of decimal digits as an unsigned 32-bit number; nothing when it overflows.
std::optional<unsigned> parseNumber(std::string_view digits) {
    std::uint64_t value = 0;
    for (char c : digits) {
        // The limit is tested after each digit, so value stays far below the 64-bit range however
        // long the run is: "4294967295" passes, "4294967296" gives nothing. Leading zeros do no
        // harm: "007" is 7.
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

using TaxonMap = std::vector<std::pair<unsigned, std::string>>;  // a file's number -> name, by number
using TaxonNumberMap = std::map<std::string, unsigned>;

// The standard-numbering entry of every taxon of taxon_map, in number order. The first file
// of a run sets the numbering (a name given twice keeps its last number); later files must
// name the same taxa.
std::vector<TaxonNumberMap::const_iterator> standardEntries(const TaxonMap& taxon_map,
                                                            TaxonNumberMap& taxon_number_map) {
    std::vector<TaxonNumberMap::const_iterator> entries;
    entries.reserve(taxon_map.size());
    // Inserting into a std::map leaves iterators valid, so entries gathered early stay usable. For
    // "1 A, 2 B, 3 A" the entries are A, B, A, the two A's being one map entry that ends with
    // number 3; the file's numbers 1 and 3 then both stand for taxon 3.
    if (taxon_number_map.empty()) {
        for (const auto& [number, name] : taxon_map)
            entries.push_back(taxon_number_map.insert_or_assign(name, number).first);
        return entries;
    }
    if (taxon_map.size() != taxon_number_map.size())
        throw XQesta("Qesta requires taxa to be the same for all tree files processed.");
    // The result keeps the order of this file's numbers, not of the standard ones. If the first
    // file has 1 A, 2 B and this one 1 B, 2 A, the entries are B (2) and A (1).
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

// Fills the table indexed by file number. Both inputs must run in step: entries[i] belongs to the
// i-th taxon of taxon_map, as standardEntries returns them. A slot left at 0 sends standardNumber
// to its binary search.
void fillDense(const TaxonMap& taxon_map, const std::vector<TaxonNumberMap::const_iterator>& entries,
               std::vector<unsigned>& standard_number) {
    std::size_t size = 0;
    // The cap keeps one huge number from forcing a huge table. Three taxa numbered 1, 2 and 5000
    // give min(5001, 2 * 3 + 1024) = 1030 slots, and 5000 is left to the search. An empty map has
    // no last element to look at, hence the test.
    if (!taxon_map.empty())
        size = std::min<std::size_t>(std::size_t{taxon_map.rbegin()->first} + 1, 2 * taxon_map.size() + dense_slack);
    standard_number.assign(size, 0);
    auto entry = entries.begin();
    // The map ascends by number, so the loop can stop at the first number beyond the table.
    for (auto taxon = taxon_map.begin(); taxon != taxon_map.end() && taxon->first < size; ++taxon, ++entry)
        standard_number[taxon->first] = (*entry)->second;
}

// Adds number -> name unless number is there already; returns the name it has then.
const std::string& addTaxon(TaxonMap& taxon_map, unsigned number, std::string_view name) {
    // Translate statements usually count upwards: then the new entry goes at the end.
    if (taxon_map.empty() || taxon_map.back().first < number)
        return taxon_map.emplace_back(number, name).second;
    // The last number is not below the new one here, so the search cannot end past the last
    // element, and reading at->first below needs no check. The returned reference points into the
    // vector and holds only until the next insertion.
    auto at = std::lower_bound(taxon_map.begin(), taxon_map.end(), number,
                               [](const auto& taxon, unsigned n) { return taxon.first < n; });
    if (at->first != number)
        at = taxon_map.emplace(at, number, name);
    return at->second;
}

// Messages list this many names at most.
constexpr std::size_t listed_names = 5;

std::string nameList(const std::vector<std::string>& names) {
    // Six names give the first five and ", ..."; exactly five are listed without the dots.
    std::vector<std::string> listed(names.begin(), names.begin() + std::min(names.size(), listed_names));
    return boost::algorithm::join(listed, ", ") + (names.size() > listed_names ? ", ..." : "");
}

// The names that set lacks, in their order.
template <class Set>
std::vector<std::string> namesNotIn(const std::vector<std::string>& names, const Set& set) {
    std::vector<std::string> lacking;
    for (const std::string& name : names)
        if (set.count(name) == 0)
            lacking.push_back(name);
    return lacking;
}

std::set<std::string> nameSet(const std::vector<std::string>& names, const std::string& file_name) {
    std::set<std::string> set;
    // insert reports whether the name was new, so the second occurrence throws.
    for (const std::string& name : names)
        if (!set.insert(name).second)
            throw XQesta(boost::format("File %s names taxon %s twice") % file_name % name);
    return set;
}

}  // namespace

// The base message is general because the file is not known at this point; inFile builds the full
// one from the fault and the names.
XLeafLabels::XLeafLabels(Fault fault, std::vector<std::string> names)
    : XQesta("Tree description does not fit its file's taxa"),
      _fault(fault),
      _names(std::move(names)) {}

std::string XLeafLabels::inFile(const std::string& file_name) const {
    switch (_fault) {
    case Fault::mixed:
        return str(boost::format("A tree description in file %s mixes taxon numbers and names") % file_name);
    case Fault::numbers:
        return str(boost::format("A tree description in file %s numbers its taxa, but the file has no translate "
                                 "statement") %
                   file_name);
    case Fault::unknown:;
    }
    return str(boost::format("A tree description in file %s names taxa that the first file does not: %s") % file_name %
               nameList(_names));
}

// Needs a numbering made by readNames, since _names is null otherwise. 0 can mean "no such taxon"
// as long as standard numbers start at 1, which checkNumbering demands.
unsigned FileNumbering::numberOf(std::string_view name) const {
    auto found = _names->numbers.find(name);
    return found == _names->numbers.end() ? 0 : found->second;
}

XUndefinedTaxonNumber::XUndefinedTaxonNumber(std::string_view digits)
    : XQesta(boost::format("Tree description uses taxon number %s, which its translate statement does not define") %
             digits),
      _digits(digits) {}

unsigned FileNumbering::standardNumber(std::string_view digits) const {
    std::optional<unsigned> number = parseNumber(digits);
    // The table answers the usual case with one access. A 0 there is no verdict yet: the number
    // may be undefined or its standard number may be 0, and the search below tells which.
    if (number && *number < _dense.size() && _dense[*number] != 0)
        return _dense[*number];
    auto standard = std::lower_bound(_standard.begin(), _standard.end(), number.value_or(0),
                                     [](const auto& entry, unsigned n) { return entry.first < n; });
    if (!number || standard == _standard.end() || standard->first != *number)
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
        // A number may be repeated with the same name, which adds nothing; with another name it is
        // an error.
        const std::string& stored = addTaxon(taxon_map, *number, entry.name);
        if (stored != entry.name)
            throw XQesta(boost::format("Taxon name (%s) does not match name already associated (%s) with taxon %d") %
                         entry.name % stored % *number);
    }
    // The run's table is first touched here, after the whole statement has been parsed, so a
    // malformed statement leaves it unchanged.
    const std::vector<TaxonNumberMap::const_iterator> entries = standardEntries(taxon_map, _taxon_number_map);
    FileNumbering numbering;
    fillDense(taxon_map, entries, numbering._dense);
    numbering._standard.reserve(taxon_map.size());
    auto standard = entries.begin();
    // Unlike the dense table this list takes every number, and it comes out ascending because
    // taxon_map is.
    for (auto taxon = taxon_map.begin(); taxon != taxon_map.end(); ++taxon, ++standard)
        numbering._standard.emplace_back(taxon->first, (*standard)->second);
    return numbering;
}

FileNumbering TaxonTable::readNames(const std::vector<std::string>& names, const std::string& file_name, bool bare) {
    // Comes before the table is filled, so a file that repeats a name cannot set the numbering.
    const std::set<std::string> file_names = nameSet(names, file_name);
    if (_taxon_number_map.empty()) {
        // The first file's names are numbered by position from 1: names C, A, B become 1, 2, 3 in
        // that order.
        for (unsigned i = 0; i < names.size(); ++i)
            _taxon_number_map.emplace(names[i], i + 1);
    }
    // This test and the one for missing names together require equal sets of names, while their
    // order is free. For the first file both pass, as the table was just made from its names.
    std::vector<std::string> extra = namesNotIn(names, _taxon_number_map);
    if (!extra.empty())
        throw XQesta(boost::format("File %s has taxa that the first file does not: %s") % file_name % nameList(extra));
    std::vector<std::string> standard;
    for (const auto& taxon : byNumber())
        standard.push_back(taxon.second);
    std::vector<std::string> missing = namesNotIn(standard, file_names);
    if (!missing.empty())
        throw XQesta(boost::format("File %s lacks taxa that the first file has: %s") % file_name % nameList(missing));
    auto index = std::make_shared<NameIndex>();
    // The keys of numbers are views of the strings in names. Without this reservation a growing
    // vector would move its strings and leave the views dangling.
    index->names.reserve(size());
    for (const auto& taxon : _taxon_number_map) {
        index->names.push_back(taxon.first);
        index->numbers.emplace(index->names.back(), taxon.second);
    }
    FileNumbering numbering;
    // Copies of the numbering share this index through the pointer, so the views keep pointing at
    // the same strings.
    numbering._names = std::move(index);
    numbering._bare = bare;
    return numbering;
}

void TaxonTable::checkNumbering() const {
    const size_t n = size();
    // The numbers in the table are distinct, so n of them within 1 to n use each number once. With
    // "1 A, 2 B, 3 A" two names remain, A has number 3, and 3 > 2 throws.
    for (const auto& taxon : _taxon_number_map)
        if (taxon.second < 1 || taxon.second > n)
            throw XQesta(boost::format("The first tree file's translate statement must number its %d taxa from 1 to "
                                       "%d, one name each") %
                         n % n);
}

std::string TaxonTable::name(unsigned number) const {
    // The map is ordered by name, so finding a number takes a pass over the entries.
    for (const auto& [name, standard] : _taxon_number_map)
        if (standard == number)
            return name;
    return "";
}

std::optional<unsigned> TaxonTable::number(const std::string& name) const {
    auto found = _taxon_number_map.find(name);
    if (found == _taxon_number_map.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::pair<unsigned, std::string>> TaxonTable::byNumber() const {
    std::vector<std::pair<unsigned, std::string>> taxa;
    taxa.reserve(size());
    for (const auto& [name, number] : _taxon_number_map)
        taxa.emplace_back(number, name);
    // Pairs compare by their first member, the number, so this turns name order into number order.
    std::sort(taxa.begin(), taxa.end());
    return taxa;
}

}  // namespace qesta
