#pragma once

// Scanners for tree files that name their taxa: plain Newick files and NEXUS files
// without a translate statement. Names follow the Newick rules: a quoted name runs to
// its closing quote ('' inside stands for a quote and is kept as written, as translate
// statements keep it); an unquoted name runs up to a blank or one of "()[],:;=" and a
// quote; underscores stay as written.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qesta::nexus {

// The next tree of a Newick file at or after pos: the text up to the next ';' outside
// quotes and comments. On success pos moves past the ';'.
bool nextNewickStatement(std::string_view text, std::size_t& pos, std::string_view& statement);

// The next tree statement of a NEXUS file at or after pos, keyword "tree" in any case
// outside comments and quotes, followed by a blank: the text after the blank up to the
// next ';' outside quotes and comments. On success pos moves past the ';'.
bool nextNamedTreeStatement(std::string_view text, std::size_t& pos, std::string_view& statement);

// Whether text holds blanks and comments only.
bool holdsNoTree(std::string_view text);

// Whether text, in which nextNamedTreeStatement finds nothing, holds the start of a tree
// statement or a quote or comment that does not close: the end of a cut or damaged file.
bool holdsPartOfStatement(std::string_view text);

// The body of the first TAXLABELS command (any case, outside comments) up to its ';'.
std::optional<std::string_view> findTaxlabelsBody(std::string_view text);

// The names of a TAXLABELS body, in order.
std::vector<std::string> readNames(std::string_view body);

// What follows the tree's name in a NEXUS tree statement: the text after the first '='
// outside quotes and comments; nothing when there is no such '='.
std::optional<std::string_view> findNamedTreeDescription(std::string_view statement);

// A leaf label of a description: a number when it is unquoted and all digits.
struct LeafLabel {
    std::string_view name;
    bool number = false;
};

// Appends description to out without its comments and blanks, every leaf label
// (after '(' or ',') replaced by the decimal number that number(label) gives.
void appendNumbered(std::string_view description, std::string& out,
                    const std::function<unsigned(const LeafLabel&)>& number);

}  // namespace qesta::nexus
