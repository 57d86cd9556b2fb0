#pragma once

// Scanners for the few NEXUS constructs the tree-file reader needs. Each one finds
// exactly what its regular expression (ECMAScript, leftmost match) would find, in
// one forward pass and without recursion, so that very large files are safe.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qesta::nexus {

// "\s" in the C locale.
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// "\d".
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "#nexus|#Nexus|#NEXUS" over the first six characters.
bool startsWithNexusToken(std::string_view text);

// Group 1 of "[Tt]ranslate([\S\s]+?;)", first match: everything after the keyword up to
// and including the first ';' that has at least one character before it.
std::optional<std::string_view> findTranslateBody(std::string_view text);

struct TranslateEntry {
    std::string_view number;
    std::string_view name;
};

// Next match of "(\d+)\s+'?([\s\S]+?)'?\s*[,;]" in body at or after pos; on success pos
// moves past the match.
bool nextTranslateEntry(std::string_view body, std::size_t& pos, TranslateEntry& entry);

// Next match of "[Uu]*[Tt]ree\s([\s\S]+?);" in text at or after pos; statement is group 1
// (without the keyword, the whitespace character after it and the ';'). On success pos
// moves past the ';'.
bool nextTreeStatement(std::string_view text, std::size_t& pos, std::string_view& statement);

// Whether "\[[\s\S]+?\]" matches anywhere in text.
bool hasComment(std::string_view text);

// Appends text with every match of "\[[\s\S]+?\]" removed.
void appendWithoutComments(std::string_view text, std::string& out);

// Group 1 of "[\s\S]+?=\s*([\s\S]+)", first match: what follows the first '=' that has a
// character before it, less the whitespace right after that '='.
std::optional<std::string_view> findTreeDescription(std::string_view statement);

// Copies description to out with the digits of every match of "([(,])(\d+)" replaced by
// whatever renumber(digits, out) appends.
template <class Renumber>
void appendRenumbered(std::string_view description, std::string& out, Renumber renumber) {
    const std::size_t n = description.size();
    std::size_t copied = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        char c = description[i];
        if ((c != '(' && c != ',') || !isDigit(description[i + 1]))
            continue;
        std::size_t begin = i + 1;
        std::size_t end = begin + 1;
        while (end < n && isDigit(description[end]))
            ++end;
        out.append(description.data() + copied, begin - copied);
        renumber(description.substr(begin, end - begin), out);
        copied = end;
        i = end - 1;
    }
    out.append(description.data() + copied, n - copied);
}

}  // namespace qesta::nexus
