/*
 * Reads list files and tree files and rewrites tree descriptions so that the same number means the
 * same taxon in all of them. readTreeStatements() checks the file type, reads the translate
 * statement and hands each tree statement after the skipped ones to a visitor.
 * standardizeStatement() drops comments, cuts out the description and renumbers it. _taxon_map and
 * the _standard_number table are rebuilt for each tree file, while _taxon_number_map keeps the
 * numbering set by the first one. The translate statement must therefore be read before any
 * description is renumbered.
 */
#include <algorithm>
#include <cassert>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

#include <boost/format.hpp>

#include "nexus_scan.hpp"
#include "qesta.hpp"
#include "tree_file_stream.hpp"

namespace qesta {

namespace {

// A description uses a taxon number its translate statement lacks; readTreefile adds the file name.
class XUndefinedTaxonNumber : public XQesta {
public:
    explicit XUndefinedTaxonNumber(std::string_view digits)
        : XQesta(boost::format("Tree description uses taxon number %s, which its translate statement does not "
                               "define") %
                 digits),
          _digits(digits) {}
    const std::string& digits() const { return _digits; }

private:
    // Kept apart from the message so that readTreeStatements() can build a new one that also names
    // the file.
    std::string _digits;
};

// A run of decimal digits as an unsigned 32-bit number; nothing when it overflows.
std::optional<unsigned> parseNumber(std::string_view digits) {
    std::uint64_t value = 0;
    for (char c : digits) {
        // The limit is tested after each digit, so value stays below ten times the 32-bit range
        // and cannot overflow its 64 bits, however long the run. 4294967295 is accepted,
        // 4294967296 is not. The caller must pass digits only.
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

using TaxonMap = std::map<unsigned, std::string>;
using TaxonNumberMap = std::map<std::string, unsigned>;

// The standard-numbering entry of every taxon of taxon_map, in number order. The first file
// of a run sets the numbering (a name given twice keeps its last number); later files must
// name the same taxa.
std::vector<TaxonNumberMap::const_iterator> standardEntries(const TaxonMap& taxon_map,
                                                            TaxonNumberMap& taxon_number_map) {
    std::vector<TaxonNumberMap::const_iterator> entries;
    entries.reserve(taxon_map.size());
    // Map iterators stay valid while more names are inserted, so they can be collected along the
    // way.
    if (taxon_number_map.empty()) {
        for (const auto& [number, name] : taxon_map)
            entries.push_back(taxon_number_map.insert_or_assign(name, number).first);
        return entries;
    }
    if (taxon_map.size() != taxon_number_map.size())
        throw XQesta("Qesta requires taxa to be the same for all tree files processed.");
    // Names decide, not numbers. If the first file has 1 = A, 2 = B and this one 1 = B, 2 = A, the
    // entries give 2 and 1, and a description (1,2) becomes (2,1).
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

void fillStandardNumbers(const TaxonMap& taxon_map, const std::vector<TaxonNumberMap::const_iterator>& entries,
                         std::vector<unsigned>& standard_number) {
    std::size_t size = 0;
    // Numbers 1 to 10 need min(11, 1044) = 11 slots. Ten taxa with a highest number of 1000000 get
    // 1044 slots, so one huge number cannot claim a huge table. The sum is done in size_t, where
    // the largest 32-bit number plus one does not wrap on 64-bit platforms.
    if (!taxon_map.empty())
        size = std::min<std::size_t>(std::size_t{taxon_map.rbegin()->first} + 1, 2 * taxon_map.size() + dense_slack);
    // A slot left at 0 sends appendStandardized() to the map lookup.
    standard_number.assign(size, 0);
    // entries was built in the order of taxon_map, so both are walked in step. Numbers ascend, so
    // the loop can stop at the first one past the table.
    auto entry = entries.begin();
    for (auto taxon = taxon_map.begin(); taxon != taxon_map.end() && taxon->first < size; ++taxon, ++entry)
        standard_number[taxon->first] = (*entry)->second;
}

// Adds number -> name unless number is there already; returns the name it has then.
const std::string& addTaxon(TaxonMap& taxon_map, unsigned number, std::string_view name) {
    // Translate statements usually count upwards: then the new entry goes at the end.
    if (taxon_map.empty() || taxon_map.rbegin()->first < number)
        return taxon_map.emplace_hint(taxon_map.end(), number, name)->second;
    // An existing entry is kept: when 5 comes again after 7, the name first stored for 5 is
    // returned, and readTranslateBody() compares it with the new one.
    return taxon_map.try_emplace(number, name).first->second;
}

// Standard number of a taxon number missing from the dense table (or mapped to 0 there).
unsigned lookUpStandardNumber(const Qesta& q, std::string_view digits) {
    // A number too large for 32 bits is reported as undefined, like one that the translate
    // statement lacks.
    std::optional<unsigned> number = parseNumber(digits);
    auto taxon = number ? q._taxon_map.find(*number) : q._taxon_map.end();
    if (taxon == q._taxon_map.end())
        throw XUndefinedTaxonNumber(digits);
    // standardEntries() has entered or found each name of _taxon_map here, so the search succeeds.
    auto standard = q._taxon_number_map.find(taxon->second);
    assert(standard != q._taxon_number_map.end());
    return standard->second;
}

void appendStandardized(const Qesta& q, std::string_view description, std::string& out) {
    nexus::appendRenumbered(description, out, [&q](std::string_view digits) {
        std::optional<unsigned> number = parseNumber(digits);
        unsigned standard = 0;
        if (number && *number < q._standard_number.size())
            standard = q._standard_number[*number];
        // A 0 may mean a number that is too large, past the table, undefined, or really mapped to
        // 0. The slower lookup tells these apart and throws for an undefined one.
        return standard != 0 ? standard : lookUpStandardNumber(q, digits);
    });
}

std::string_view treeDescription(std::string_view statement) {
    std::optional<std::string_view> description = nexus::findTreeDescription(statement);
    if (!description)
        throw XQesta("regex failed to find = separating tree name from tree description in tree definition");
    return *description;
}

}  // namespace

std::string readWholeFile(const std::string& name) {
    auto unreadable = [&name] { return XQesta(boost::format("Could not read file %s") % name); };
    // Directories, pipes and devices give no size, or never end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec))
        throw unreadable();
    // Binary mode keeps line ends untranslated, so the size found by seeking matches the number of
    // bytes read.
    std::ifstream in(name, std::ios::in | std::ios::binary);
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // Tested ahead of the stream state to give an empty file its own message. When opening failed,
    // tellg() returns -1 and the next test catches it.
    if (size == 0)
        throw XQesta(boost::format("File specified (%s) is empty") % name);
    if (!in || size < 0)
        throw unreadable();
    std::string text;
    try {
        text.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw unreadable();
    }
    in.seekg(0, std::ios::beg);
    in.read(text.data(), size);
    // Fewer bytes than measured, for instance because the file shrank in between, count as a
    // failure, so no partly filled text is returned.
    if (in.gcount() != size)
        throw unreadable();
    // A NUL would end a file name early and passes into names and messages unseen.
    if (std::memchr(text.data(), '\0', text.size()))
        throw XQesta(boost::format("File %s holds a NUL byte: it is not a text file") % name);
    return text;
}

std::vector<std::string> splitOnWhitespace(const std::string& text) {
    // The pieces between runs of whitespace: an empty first piece when text starts with
    // whitespace, never an empty last one, the whole text when it holds no whitespace.
    std::vector<std::string> pieces;
    // start marks where the current piece begins and i the character being looked at. The text " a
    // b" followed by a newline gives an empty piece, "a" and "b".
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!nexus::isSpace(text[i])) {
            ++i;
            continue;
        }
        pieces.push_back(text.substr(start, i - start));
        while (i < text.size() && nexus::isSpace(text[i]))
            ++i;
        start = i;
    }
    // After trailing whitespace start equals the size and nothing is added. An empty text has no
    // pieces yet and yields one empty piece.
    if (start < text.size() || pieces.empty())
        pieces.push_back(text.substr(start));
    return pieces;
}

// Any whitespace separates names, so a listed file name cannot contain a blank.
std::vector<std::string> Qesta::readListfile(const std::string& name) {
    startTimer();
    std::vector<std::string> names = splitOnWhitespace(readWholeFile(name));
    stopTimer();
    return names;
}

std::vector<std::string> Qesta::readTreefile(const std::string& text, unsigned skip, const std::string& file_name) {
    startTimer();
    TreeFileStream stream = TreeFileStream::ofText(text);
    std::vector<std::string> descriptions;
    // Each visit appends an empty string and fills it before the next is appended, so the
    // reference is not used after the vector grows.
    readTreeStatements(stream, skip, file_name, [&](std::string_view statement) {
        standardizeStatement(statement, descriptions.emplace_back());
    });
    stopTimer();
    return descriptions;
}

void Qesta::readTreeStatements(TreeFileStream& stream, unsigned skip, const std::string& file_name,
                               const std::function<void(std::string_view)>& visit) {
    // Six characters are the length of "#NEXUS"; nothing more is needed to tell the format.
    if (!isNexusFile(std::string(stream.head(6))))
        throw XQesta("Qesta currently requires tree files to be in NEXUS format.");
    // Has to come before the statements, whose renumbering uses the tables filled here.
    readTranslateBody(stream.translateBody());
    try {
        forEachTreeStatement(stream, skip, visit);
    } catch (const XUndefinedTaxonNumber& x) {
        throw XQesta(boost::format("Tree description in file %s uses taxon number %s, which its translate "
                                   "statement does not define") %
                     file_name % x.digits());
    }
}

bool Qesta::isNexusFile(const std::string& text) const { return nexus::startsWithNexusToken(text); }

// Finds the statement in a text held in memory; the stream route gets the body from the stream,
// and both share the parsing below.
void Qesta::parseTranslate(const std::string& text) { readTranslateBody(nexus::findTranslateBody(text)); }

void Qesta::readTranslateBody(std::optional<std::string_view> body) {
    // Numbers are local to a file, so the previous file's must go. The standard numbering is kept.
    _taxon_map.clear();
    if (!body)
        throw XQesta("regex failed to find translate statement in tree file");
    nexus::TranslateEntry entry;
    for (std::size_t pos = 0; nexus::nextTranslateEntry(*body, pos, entry);) {
        std::optional<unsigned> number = parseNumber(entry.number);
        if (!number)
            throw XQesta("Could not interpret taxon index in translate statement as a number");
        // A repeated entry with the same name is accepted; "1 A, 1 B" is refused.
        const std::string& stored = addTaxon(_taxon_map, *number, entry.name);
        if (stored != entry.name)
            throw XQesta(boost::format("Taxon name (%s) does not match name already associated (%s) with taxon %d") %
                         entry.name % stored % *number);
    }
    // standardEntries() runs first and throws if the taxa differ, in which case the old table is
    // still unchanged.
    fillStandardNumbers(_taxon_map, standardEntries(_taxon_map, _taxon_number_map), _standard_number);
}

// Reads no translate statement itself: the tables must already be filled, for example by
// parseTranslate().
std::vector<std::string> Qesta::readTreeDescriptions(const std::string& text, unsigned skip) {
    TreeFileStream stream = TreeFileStream::ofText(text);
    std::vector<std::string> descriptions;
    forEachTreeStatement(stream, skip, [&](std::string_view statement) {
        standardizeStatement(statement, descriptions.emplace_back());
    });
    return descriptions;
}

void Qesta::forEachTreeStatement(TreeFileStream& stream, unsigned skip,
                                 const std::function<void(std::string_view)>& visit) {
    std::string_view statement;
    // With a skip of 2, five statements give visits to the third, fourth and fifth. A skip of five
    // or more gives none, which is no error here.
    for (std::uint64_t index = 0; stream.nextStatement(statement); ++index)
        if (index >= skip)
            visit(statement);
}

void Qesta::standardizeStatement(std::string_view statement, std::string& description) {
    // Statements without comments are used in place, with no copy. Otherwise statement becomes a
    // view of _uncommented, which must stay untouched until the renumbering below is done.
    if (nexus::hasComment(statement)) {
        _uncommented.clear();
        nexus::appendWithoutComments(statement, _uncommented);
        statement = _uncommented;
    }
    std::string_view tree = treeDescription(statement);
    description.clear();
    // Standard numbers can have more digits than the file's own, hence the spare quarter. It saves
    // reallocations and sets no limit.
    description.reserve(tree.size() + tree.size() / 4);
    appendStandardized(*this, tree, description);
}

std::string Qesta::stripComments(const std::string& statement) const {
    std::string result;
    nexus::appendWithoutComments(statement, result);
    return result;
}

std::string Qesta::stripTreeName(const std::string& statement) const { return std::string(treeDescription(statement)); }

// Expects a bare description, with comments and tree name already removed, and the tables of the
// file it came from.
std::string Qesta::standardizeTreeDescription(const std::string& description) const {
    std::string result;
    appendStandardized(*this, description, result);
    return result;
}

}  // namespace qesta
