/*
 * Finds out how a tree file labels its taxa, hands out its tree statements and turns statements
 * into descriptions in the run's numbering. The labelling is settled during construction: a NEXUS
 * file is tried for a translate statement, then for TAXLABELS, then its first tree is used; a
 * Newick file goes straight to its first tree. After that forEachStatement drives the stream, and
 * its callback can pass each statement with the reader's numbering to a DescriptionStandardizer.
 * Label errors thrown from the callback lack the file's name, which forEachStatement adds.
 */
#include "nexus/tree_file_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include <boost/format.hpp>

#include "nexus/name_scan.hpp"
#include "nexus/nexus_scan.hpp"
#include "nexus/read_progress.hpp"

namespace qesta {

namespace {

// A Newick file starts with its first tree, maybe after blanks and a comment.
bool startsNewick(std::string_view head) {
    const std::size_t first = head.find_first_not_of(" \t\n\v\f\r");
    // A head that is empty or all blanks gives npos and does not count as Newick.
    return first != std::string_view::npos && (head[first] == '(' || head[first] == '[');
}

const char* const no_translate = "regex failed to find translate statement in tree file";

// The kinds of a tree's leaf labels, which must be names only.
struct LabelKinds {
    std::size_t numbers = 0;
    std::size_t names = 0;

    void count(const nexus::LeafLabel& label) { ++(label.number ? numbers : names); }
    std::optional<XLeafLabels::Fault> fault() const {
        // Any number among the labels is a fault: numbers alone give Fault::numbers, numbers next
        // to names give Fault::mixed.
        if (numbers == 0)
            return std::nullopt;
        return names == 0 ? XLeafLabels::Fault::numbers : XLeafLabels::Fault::mixed;
    }
};

}  // namespace

// _numbering must stay the last member declared. readNumbering uses _stream and _name and may set
// _first; were _first initialized after it, the kept statement would be lost and the first tree
// never visited.
TreeFileReader::TreeFileReader(TreeFileStream& stream, std::string file_name, TaxonTable& taxa)
    : _stream(stream),
      _name(std::move(file_name)),
      _taxa(taxa),
      _numbering(readNumbering(taxa)) {}

FileNumbering TreeFileReader::readNumbering(TaxonTable& taxa) {
    constexpr std::size_t head_size = 256;
    const std::string_view head = _stream.head(head_size);
    if (nexus::startsWithNexusToken(head)) {
        if (std::optional<std::string_view> body = _stream.translateBody())
            return taxa.readTranslate(body);
        // From here on the file is treated as one whose trees name their taxa, so the stream is
        // switched before TAXLABELS is looked for. An absent or empty list of labels falls through
        // to the first tree.
        _stream.readAsNamed(false);
        if (std::vector<std::string> names = taxlabels(); !names.empty())
            return taxa.readNames(names, _name, false);
        return numberingOfFirstTree(taxa, false);
    }
    if (!startsNewick(head))
        throw XQesta("Qesta currently requires tree files to be in NEXUS format.");
    return numberingOfFirstTree(taxa, true);
}

std::vector<std::string> TreeFileReader::taxlabels() {
    std::optional<std::string_view> body = _stream.taxlabelsBody();
    try {
        return body ? nexus::readNames(*body) : std::vector<std::string>();
    } catch (const XQesta& x) {
        throw XQesta(boost::format("In the TAXLABELS command of file %s: %s") % _name % x.what());
    }
}

// The first tree names the taxa in the order in which they stand; its statement is
// kept to be visited first.
FileNumbering TreeFileReader::numberingOfFirstTree(TaxonTable& taxa, bool newick) {
    _stream.readAsNamed(newick);
    std::string_view statement;
    if (!_stream.nextStatement(statement))
        throw XQesta(newick ? str(boost::format("Found no tree description in file %s") % _name) : no_translate);
    // This is a view, not a copy, so it holds only as long as the stream keeps that text.
    _first = statement;
    std::optional<std::string_view> description = newick ? statement : nexus::findNamedTreeDescription(statement);
    if (!description)
        throw XQesta(no_translate);
    std::vector<std::string> names;
    LabelKinds kinds;
    std::string numbered;
    // Only the labels matter in this pass: the callback collects them and returns a dummy 0, and
    // the rewritten text in numbered is dropped.
    nexus::appendNumbered(*description, numbered, [&](const nexus::LeafLabel& label) {
        kinds.count(label);
        names.emplace_back(label.name);
        return 0;
    });
    // A NEXUS first tree with no names at all is reported as a missing translate statement, since
    // that is what its numbers would need. A Newick file goes on to the two more specific messages
    // below.
    if (kinds.names == 0 && !newick)
        throw XQesta(no_translate);
    if (kinds.names == 0 && kinds.numbers == 0)
        throw XQesta(boost::format("Found no taxon names in the first tree of file %s") % _name);
    // The exception object is built only for its message and is not thrown itself.
    if (std::optional<XLeafLabels::Fault> fault = kinds.fault())
        throw XQesta(XLeafLabels(*fault, {}).inFile(_name));
    return taxa.readNames(names, _name, newick);
}

unsigned TreeFileReader::forEachStatement(const BurnIn& burn_in, const std::function<void(std::string_view)>& visit) {
    // Statements are counted only when the burn-in is a fraction, which needs the total; a fixed
    // number is used without that extra scan.
    const std::uint64_t skip = burn_in.of(burn_in.isFraction() ? _stream.statementCount() : 0);
    unsigned visited = 0;
    try {
        std::string_view statement;
        auto next = [&] {
            if (!_first)
                return _stream.nextStatement(statement);
            // The statement read during construction comes first, and exchange clears it so that
            // it comes only once. It has index 0 and counts towards the burn-in: with skip 2, the
            // statements with index 0 and 1 are passed over and index 2 is the first visited.
            statement = *std::exchange(_first, std::nullopt);
            return true;
        };
        for (std::uint64_t index = 0; next(); ++index) {
            if (index >= skip) {
                visit(statement);
                ++visited;
            }
            // The counter is shared by all threads, so it is updated once per 256 statements, at
            // index 255, 511 and so on. Skipped statements count too; a remainder below 256 is not
            // added.
            if ((index & 255) == 255)
                readProgress().trees.fetch_add(256, std::memory_order_relaxed);
        }
    } catch (const XLeafLabels& x) {
        // Both handlers throw a plain XQesta, so callers cannot tell these two cases apart by
        // type. Other exceptions from visit or the stream pass through unchanged.
        throw XQesta(x.inFile(_name));
    } catch (const XUndefinedTaxonNumber& x) {
        throw XQesta(boost::format("Tree description in file %s uses taxon number %s, which its translate "
                                   "statement does not define") %
                     _name % x.digits());
    }
    return visited;
}

const std::string& DescriptionStandardizer::standardize(std::string_view statement, const FileNumbering& numbering) {
    if (numbering.named())
        return standardizeNamed(statement, numbering);
    // Comments must go before the '=' is looked for, as they may contain one: "t1 [&p=1] = (2,1)"
    // would otherwise be split inside the brackets. Statements without comments are not copied.
    if (nexus::hasComment(statement)) {
        _uncommented.clear();
        nexus::appendWithoutComments(statement, _uncommented);
        statement = _uncommented;
    }
    std::optional<std::string_view> tree = nexus::findTreeDescription(statement);
    if (!tree)
        throw XQesta("regex failed to find = separating tree name from tree description in tree definition");
    _description.clear();
    _description.reserve(tree->size() + tree->size() / 4);
    // If the file's 1 and 2 are the run's 3 and 1, "(1,2)" becomes "(3,1)". An undefined number
    // throws from the callback.
    nexus::appendRenumbered(*tree, _description,
                            [&numbering](std::string_view digits) { return numbering.standardNumber(digits); });
    return _description;
}

// Names the run lacks are collected, up to five, before the error.
const std::string& DescriptionStandardizer::standardizeNamed(std::string_view statement,
                                                             const FileNumbering& numbering) {
    // A bare statement is the description itself; otherwise it follows the tree's name and '='.
    std::optional<std::string_view> tree = numbering.bare() ? statement : nexus::findNamedTreeDescription(statement);
    if (!tree)
        throw XQesta("regex failed to find = separating tree name from tree description in tree definition");
    _description.clear();
    _unknown.clear();
    LabelKinds kinds;
    nexus::appendNumbered(*tree, _description, [&](const nexus::LeafLabel& label) {
        kinds.count(label);
        const unsigned number = numbering.numberOf(label.name);
        // Each unknown name is kept once. The limit lets a sixth in, and with six nameList prints
        // five and then ", ...". The 0 returned for such a label does not reach the caller,
        // because the checks below throw.
        if (number == 0 && !label.number && _unknown.size() <= 5 &&
            std::find(_unknown.begin(), _unknown.end(), label.name) == _unknown.end())
            _unknown.emplace_back(label.name);
        return number;
    });
    // Checked before the unknown names: where labels are numbers, the kind of label is the error
    // to report.
    if (std::optional<XLeafLabels::Fault> fault = kinds.fault())
        throw XLeafLabels(*fault, {});
    if (!_unknown.empty())
        throw XLeafLabels(XLeafLabels::Fault::unknown, _unknown);
    return _description;
}

}  // namespace qesta
