#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nexus/burn_in.hpp"
#include "nexus/taxon_table.hpp"
#include "nexus/tree_file_stream.hpp"

namespace qesta {

// One tree file as a run reads it: on construction its start is checked and its taxa
// read into the run's taxa (from its translate statement; in a NEXUS file without one
// from its TAXA block, else from its first tree; in a Newick file from its first tree);
// then its tree statements follow.
class TreeFileReader {
public:
    TreeFileReader(TreeFileStream& stream, std::string file_name, TaxonTable& taxa);

    const std::string& name() const { return _name; }
    const TaxonTable& taxa() const { return _taxa; }
    const FileNumbering& numbering() const { return _numbering; }

    // Calls visit with every tree statement after the skipped ones (the text after
    // "tree " up to the ';'); returns the number visited. A fraction of the statements
    // is counted first in a scan of the file's text of its own. A taxon number that the
    // file does not define, or a name that the run lacks, is reported with the file's name.
    unsigned forEachStatement(const BurnIn& skip, const std::function<void(std::string_view)>& visit);

private:
    FileNumbering readNumbering(TaxonTable& taxa);
    std::vector<std::string> taxlabels();
    FileNumbering numberingOfFirstTree(TaxonTable& taxa, bool newick);

    TreeFileStream& _stream;
    std::string _name;
    const TaxonTable& _taxa;
    std::optional<std::string_view> _first;  // the first statement, read for its names
    FileNumbering _numbering;
};

// Tree descriptions in the standard numbering, made from tree statements: comments
// removed, the tree's name dropped, taxon numbers rewritten (names written as their
// numbers, blanks removed).
class DescriptionStandardizer {
public:
    // The statement's description; valid until the next call.
    const std::string& standardize(std::string_view statement, const FileNumbering& numbering);

private:
    const std::string& standardizeNamed(std::string_view statement, const FileNumbering& numbering);

    std::vector<std::string> _unknown;  // names of the statement that the run lacks
    std::string _uncommented;
    std::string _description;
};

}  // namespace qesta
