/*
 * Splits text into entries at whitespace, and an entry into the files that '+' joins. A list file
 * is read whole before it is split, so an empty or unreadable one throws first.
 */
#include "io/list_file.hpp"

#include <boost/format.hpp>

#include "io/input_file.hpp"
#include "util/chars.hpp"

namespace qesta {

std::vector<std::string> splitOnWhitespace(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t i = 0;
    // " a b " gives "", "a" and "b": the leading space closes an empty piece, the trailing one
    // opens none.
    while (i < text.size()) {
        if (!isSpace(text[i])) {
            ++i;
            continue;
        }
        pieces.push_back(text.substr(start, i - start));
        while (i < text.size() && isSpace(text[i]))
            ++i;
        start = i;
    }
    // The second test gives an empty text one empty piece.
    if (start < text.size() || pieces.empty())
        pieces.push_back(text.substr(start));
    return pieces;
}

std::vector<std::string> readListfile(const std::string& name) { return splitOnWhitespace(readWholeFile(name)); }

ListEntry readListEntry(const std::string& entry) {
    ListEntry subset{entry, {""}};
    // Pairs of '+' are taken from the left: "a++b+c" gives "a+b" and "c", and "a+++b" gives "a+"
    // and "b".
    for (std::size_t i = 0; i < entry.size(); ++i) {
        if (entry[i] != '+')
            subset.files.back() += entry[i];
        else if (i + 1 < entry.size() && entry[i + 1] == '+')
            subset.files.back() += entry[i++];
        else
            subset.files.emplace_back();
    }
    if (subset.files.size() == 1) {  // read as it stands, even when empty
        subset.name = subset.files[0];
        return subset;
    }
    for (const std::string& file : subset.files)
        if (file.empty())
            throw XQesta(boost::format("List entry %s names an empty file: '+' joins the files of one subset, "
                                       "'++' stands for a '+' in a name") %
                         entry);
    return subset;
}

}  // namespace qesta
