#include "nexus/tree_file_reader.hpp"

#include <cstdint>
#include <optional>

#include <boost/format.hpp>

#include "nexus/nexus_scan.hpp"
#include "nexus/read_progress.hpp"

namespace qesta {

namespace {

TreeFileStream& checkedNexus(TreeFileStream& stream) {
    if (!nexus::startsWithNexusToken(stream.head(6)))
        throw XQesta("Qesta currently requires tree files to be in NEXUS format.");
    return stream;
}

}  // namespace

TreeFileReader::TreeFileReader(TreeFileStream& stream, std::string file_name, TaxonTable& taxa)
    : _stream(checkedNexus(stream)),
      _name(std::move(file_name)),
      _taxa(taxa),
      _numbering(taxa.readTranslate(stream.translateBody())) {}

unsigned TreeFileReader::forEachStatement(const BurnIn& burn_in, const std::function<void(std::string_view)>& visit) {
    const std::uint64_t skip = burn_in.of(burn_in.isFraction() ? _stream.statementCount() : 0);
    unsigned visited = 0;
    try {
        std::string_view statement;
        for (std::uint64_t index = 0; _stream.nextStatement(statement); ++index) {
            if (index >= skip) {
                visit(statement);
                ++visited;
            }
            if ((index & 255) == 255)
                readProgress().trees.fetch_add(256, std::memory_order_relaxed);
        }
    } catch (const XUndefinedTaxonNumber& x) {
        throw XQesta(boost::format("Tree description in file %s uses taxon number %s, which its translate "
                                   "statement does not define") %
                     _name % x.digits());
    }
    return visited;
}

const std::string& DescriptionStandardizer::standardize(std::string_view statement, const FileNumbering& numbering) {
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
    nexus::appendRenumbered(*tree, _description,
                            [&numbering](std::string_view digits) { return numbering.standardNumber(digits); });
    return _description;
}

}  // namespace qesta
