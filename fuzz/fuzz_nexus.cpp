// Fuzz target: the tree-file reader (translate statement, TAXA block, tree statements,
// renumbering; files that name their taxa, NEXUS or Newick).
#include <cstddef>
#include <cstdint>
#include <string>

#include "nexus/tree_file_reader.hpp"

namespace {

// Every statement after the skipped ones, standardized.
void readTreeFile(const std::string& text, const qesta::BurnIn& skip, const std::string& name,
                  qesta::TaxonTable& taxa) {
    qesta::TreeFileStream stream = qesta::TreeFileStream::ofText(text);
    qesta::TreeFileReader file(stream, name, taxa);
    qesta::DescriptionStandardizer standardizer;
    file.forEachStatement(skip,
                          [&](std::string_view statement) { standardizer.standardize(statement, file.numbering()); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    qesta::TaxonTable taxa;
    try {
        readTreeFile(text, 0, "input.t", taxa);
        // A second file against the numbering the first one set, half of it skipped.
        readTreeFile(text, *qesta::BurnIn::parse("50%"), "again.t", taxa);
    } catch (const qesta::XQesta&) {
    }
    return 0;
}
