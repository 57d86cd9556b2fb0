#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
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

// One tree file's taxon numbers, those of its translate statement, in the standard numbering.
class FileNumbering {
public:
    // The standard number of the taxon that the file numbers digits; XUndefinedTaxonNumber
    // when its translate statement does not define it.
    unsigned standardNumber(std::string_view digits) const;
    // File number -> standard number, as the plain tree reader takes it: for numbers up to
    // a bound, 0 where standardNumber must be asked.
    const std::vector<unsigned>& dense() const { return _dense; }

private:
    friend class TaxonTable;

    std::vector<unsigned> _dense;
    std::map<unsigned, unsigned> _standard;  // every number of the translate statement
};

// The taxa of a run by name, in the standard numbering: the numbering of the first
// translate statement read. Every later tree file must name the same taxa, numbered as it likes.
class TaxonTable {
public:
    // Reads the body of a file's translate statement (nexus::findTranslateBody: none is
    // an error) and returns the file's numbering.
    FileNumbering readTranslate(std::optional<std::string_view> body);

    size_t size() const { return _taxon_number_map.size(); }
    // Trees are read as taxa 1..n, each of which must have a name; throws when the first
    // translate statement does not number its taxa so.
    void checkNumbering() const;
    // The name of the taxon of a standard number; empty when there is none.
    std::string name(unsigned number) const;
    // Standard number and name of every taxon, by number.
    std::vector<std::pair<unsigned, std::string>> byNumber() const;

private:
    std::map<std::string, unsigned> _taxon_number_map;  // name -> standard number
};

}  // namespace qesta
