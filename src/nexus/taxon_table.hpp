#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/error.hpp"

namespace qesta {

// A description uses a taxon number that its translate statement lacks; the tree
// file reader adds the file's name to the message.
class XUndefinedTaxonNumber : public XQesta {
public:
    explicit XUndefinedTaxonNumber(std::string_view digits);
    const std::string& digits() const { return _digits; }

private:
    std::string _digits;
};

// A tree's leaf labels do not fit a file that names its taxa; the tree file reader
// adds the file's name to the message.
class XLeafLabels : public XQesta {
public:
    enum class Fault { mixed, numbers, unknown };
    XLeafLabels(Fault fault, std::vector<std::string> names);
    std::string inFile(const std::string& file_name) const;

private:
    Fault _fault;
    std::vector<std::string> _names;  // unknown ones, up to five
};

// The run's taxon names and their standard numbers, for files that name their taxa.
struct NameIndex {
    std::vector<std::string> names;
    std::unordered_map<std::string_view, unsigned> numbers;  // views of names
};

// One tree file's taxa in the standard numbering: the numbers of its translate
// statement, or, in a file without one, the names its trees give.
class FileNumbering {
public:
    // The standard number of the taxon that the file numbers digits; XUndefinedTaxonNumber
    // when its translate statement does not define it.
    unsigned standardNumber(std::string_view digits) const;
    // File number -> standard number, as the plain tree reader takes it: for numbers up to
    // a bound, 0 where standardNumber must be asked.
    const std::vector<unsigned>& dense() const { return _dense; }

    // Whether the trees name their taxa, and whether their statements are descriptions
    // alone (Newick files) rather than NEXUS tree statements.
    bool named() const { return _names != nullptr; }
    bool bare() const { return _bare; }
    // The standard number of a taxon's name; 0 when the run has no such taxon.
    unsigned numberOf(std::string_view name) const;

private:
    friend class TaxonTable;

    std::shared_ptr<const NameIndex> _names;
    bool _bare = false;
    std::vector<unsigned> _dense;
    std::vector<std::pair<unsigned, unsigned>> _standard;  // every number of the translate statement, ascending
};

// The taxa of a run by name, in the standard numbering: the numbering of the first
// file's translate statement, else the order of its TAXA block or of its first tree.
// Every later tree file must hold the same taxa, numbered or named, in any order.
class TaxonTable {
public:
    // Reads the body of a file's translate statement (nexus::findTranslateBody: none is
    // an error) and returns the file's numbering.
    FileNumbering readTranslate(std::optional<std::string_view> body);
    // The numbering of a file that names its taxa, in these names (its TAXA block or
    // its first tree); bare as FileNumbering says.
    FileNumbering readNames(const std::vector<std::string>& names, const std::string& file_name, bool bare);

    size_t size() const { return _taxon_number_map.size(); }
    // Trees are read as taxa 1..n, each of which must have a name; throws when the first
    // translate statement does not number its taxa so.
    void checkNumbering() const;
    // The name of the taxon of a standard number; empty when there is none.
    std::string name(unsigned number) const;
    // The standard number of a taxon's name; nothing when there is none.
    std::optional<unsigned> number(const std::string& name) const;
    // Standard number and name of every taxon, by number.
    std::vector<std::pair<unsigned, std::string>> byNumber() const;

private:
    std::map<std::string, unsigned> _taxon_number_map;  // name -> standard number
};

}  // namespace qesta
