#include "nexus/name_scan.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include <boost/format.hpp>

#include "util/chars.hpp"
#include "util/error.hpp"

namespace qesta::nexus {

namespace {

constexpr auto npos = std::string_view::npos;

// Characters that end an unquoted name: blanks and "()[],:;='" (a table, as names are
// read character by character).
constexpr std::array<bool, 256> nameEnds() {
    std::array<bool, 256> ends{};
    for (unsigned char c : std::string_view(" \t\n\v\f\r()[],:;='"))
        ends[c] = true;
    return ends;
}
constexpr std::array<bool, 256> name_ends = nameEnds();

bool endsName(char c) { return name_ends[static_cast<unsigned char>(c)]; }

// The delimiters that appendNumbered copies as they stand.
bool isDelimiter(char c) { return c == '(' || c == ')' || c == ',' || c == ':' || c == ';' || c == '='; }

// The end of the quoted name that opens at text[i] ('' inside it stays); npos when it
// does not close.
std::size_t quotedEnd(std::string_view text, std::size_t i) {
    for (std::size_t q = text.find('\'', i + 1); q != npos; q = text.find('\'', q + 2))
        if (q + 1 == text.size() || text[q + 1] != '\'')
            return q + 1;
    return npos;
}

// The end of the comment that opens at text[i]; npos when it does not close.
std::size_t commentEnd(std::string_view text, std::size_t i) {
    const std::size_t close = text.find(']', i + 1);
    return close == npos ? npos : close + 1;
}

// The name or word that starts at text[i], which is not a blank, comment or
// delimiter: its end, and the name without its quotes.
std::size_t readName(std::string_view text, std::size_t i, std::string_view& name) {
    if (text[i] == '\'') {
        const std::size_t end = quotedEnd(text, i);
        if (end == npos)
            throw XQesta(boost::format("Expecting single quote to mark the end of node name at position %d") %
                         text.size());
        name = text.substr(i + 1, end - i - 2);
        return end;
    }
    std::size_t end = i;
    while (end < text.size() && !endsName(text[end]))
        ++end;
    name = text.substr(i, end - i);
    return end;
}

// Steps over blanks and comments from i; an unclosed comment takes the rest.
std::size_t skipBlanks(std::string_view text, std::size_t i) {
    while (i < text.size()) {
        if (isSpace(text[i]))
            ++i;
        else if (text[i] == '[')
            i = std::min(commentEnd(text, i), text.size());
        else
            break;
    }
    return i;
}

// Whether the word at text[i], in any case, is keyword, with a character after it.
bool startsKeyword(std::string_view text, std::size_t i, std::string_view keyword) {
    return i + keyword.size() < text.size() && (i == 0 || endsName(text[i - 1])) &&
           std::equal(keyword.begin(), keyword.end(), text.begin() + static_cast<std::ptrdiff_t>(i),
                      [](char k, char c) { return k == (c | 0x20); });
}

bool allDigits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isDigit); }

}  // namespace

// Quotes and comments are looked for from one ';' to the next, each kind by find, so
// that a tree without them is passed over at the speed of find.
bool nextNewickStatement(std::string_view text, std::size_t& pos, std::string_view& statement) {
    std::size_t semicolon = text.find(';', pos);
    std::size_t quote = text.find('\'', pos);
    std::size_t comment = text.find('[', pos);
    while (semicolon != npos) {
        const std::size_t open = std::min(quote, comment);
        if (open > semicolon) {
            statement = text.substr(pos, semicolon - pos);
            pos = semicolon + 1;
            return true;
        }
        const std::size_t end = open == quote ? quotedEnd(text, open) : commentEnd(text, open);
        if (end == npos)
            return false;
        if (semicolon < end)
            semicolon = text.find(';', end);
        if (quote < end)
            quote = text.find('\'', end);
        if (comment < end)
            comment = text.find('[', end);
    }
    return false;
}

bool nextNamedTreeStatement(std::string_view text, std::size_t& pos, std::string_view& statement) {
    constexpr std::string_view keyword = "tree";
    for (std::size_t i = pos; i < text.size();) {
        const char c = text[i];
        if (c == '\'' || c == '[') {
            i = c == '\'' ? quotedEnd(text, i) : commentEnd(text, i);
            if (i == npos)
                return false;
        } else if (startsKeyword(text, i, keyword) && isSpace(text[i + keyword.size()])) {
            std::size_t body = i + keyword.size() + 1;
            if (!nextNewickStatement(text, body, statement))
                return false;
            pos = body;
            return true;
        } else {
            ++i;
        }
    }
    return false;
}

bool holdsNoTree(std::string_view text) { return skipBlanks(text, 0) == text.size(); }

bool holdsPartOfStatement(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\'' || c == '[') {
            i = c == '\'' ? quotedEnd(text, i) : commentEnd(text, i);
            if (i == npos)
                return true;
        } else if (startsKeyword(text, i, "tree") && isSpace(text[i + 4])) {
            return true;
        } else {
            ++i;
        }
    }
    return false;
}

std::optional<std::string_view> findTaxlabelsBody(std::string_view text) {
    constexpr std::string_view keyword = "taxlabels";
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '[') {
            i = commentEnd(text, i);
            if (i == npos)
                return std::nullopt;
            continue;
        }
        if (startsKeyword(text, i, keyword) && endsName(text[i + keyword.size()])) {
            std::size_t body = i + keyword.size();
            for (std::size_t j = body; j < text.size();) {
                if (text[j] == ';')
                    return text.substr(body, j - body);
                const std::size_t end = text[j] == '\''  ? quotedEnd(text, j)
                                        : text[j] == '[' ? commentEnd(text, j)
                                                         : j + 1;
                if (end == npos)
                    return std::nullopt;
                j = end;
            }
            return std::nullopt;
        }
        ++i;
    }
    return std::nullopt;
}

std::vector<std::string> readNames(std::string_view body) {
    std::vector<std::string> names;
    for (std::size_t i = skipBlanks(body, 0); i < body.size(); i = skipBlanks(body, i)) {
        std::string_view name;
        const std::size_t end = readName(body, i, name);
        if (end == i)  // a delimiter of its own
            throw XQesta(std::string("unexpected character (") + body[i] + ")");
        names.emplace_back(name);
        i = end;
    }
    return names;
}

std::optional<std::string_view> findNamedTreeDescription(std::string_view statement) {
    for (std::size_t i = 0; i < statement.size();) {
        const char c = statement[i];
        if (c == '=')
            return statement.substr(i + 1);
        const std::size_t end = c == '\'' ? quotedEnd(statement, i) : c == '[' ? commentEnd(statement, i) : i + 1;
        if (end == npos)
            return std::nullopt;
        i = end;
    }
    return std::nullopt;
}

// Structure is copied, labels of inner nodes and edge lengths as written; a word that
// follows another without a delimiter keeps a blank before it, which the tree reader
// refuses.
void appendNumbered(std::string_view description, std::string& out,
                    const std::function<unsigned(const LeafLabel&)>& number) {
    out.reserve(out.size() + description.size());
    char previous = '(';  // the last delimiter copied, or 'w' after a word
    for (std::size_t i = 0; i < description.size();) {
        const char c = description[i];
        if (isSpace(c) || c == '[') {
            i = skipBlanks(description, i);
            continue;
        }
        if (isDelimiter(c)) {
            out.push_back(c);
            previous = c;
            ++i;
            continue;
        }
        std::string_view name;
        const std::size_t end = std::max(readName(description, i, name), i + 1);
        if (previous == '(' || previous == ',') {
            const bool quoted = c == '\'';
            char digits[16];
            const unsigned n = number(LeafLabel{name, !quoted && allDigits(name)});
            out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
        } else {
            if (previous == 'w')
                out.push_back(' ');
            out.append(description.data() + i, end - i);
        }
        previous = 'w';
        i = end;
    }
}

}  // namespace qesta::nexus
