#include "io/list_file.hpp"

#include "io/input_file.hpp"
#include "util/chars.hpp"

namespace qesta {

std::vector<std::string> splitOnWhitespace(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t i = 0;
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
    if (start < text.size() || pieces.empty())
        pieces.push_back(text.substr(start));
    return pieces;
}

std::vector<std::string> readListfile(const std::string& name) { return splitOnWhitespace(readWholeFile(name)); }

}  // namespace qesta
