#pragma once

// Scanners for the few NEXUS constructs the tree-file reader needs. Each one finds
// exactly what its regular expression (ECMAScript, leftmost match) would find, in
// one forward pass and without recursion, so that very large files are safe.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "util/chars.hpp"

namespace qesta::nexus {

// "#nexus|#Nexus|#NEXUS" over the first six characters.
bool startsWithNexusToken(std::string_view text);

// Group 1 of "[Tt]ranslate([\S\s]+?;)", first match whose keyword is outside comments:
// everything after the keyword up to and including the first ';' that has at least one
// character before it.
std::optional<std::string_view> findTranslateBody(std::string_view text);

struct TranslateEntry {
    std::string_view number;
    std::string_view name;
};

// Next match of "(\d+)\s+'?([\s\S]+?)'?\s*[,;]" in body at or after pos; on success pos
// moves past the match.
bool nextTranslateEntry(std::string_view body, std::size_t& pos, TranslateEntry& entry);

// Next match of "[Uu]*[Tt]ree\s([\s\S]+?);" in text at or after pos whose keyword is outside
// comments (a file comment may well say "tree "); statement is group 1
// (without the keyword, the whitespace character after it and the ';'). On success pos
// moves past the ';'.
bool nextTreeStatement(std::string_view text, std::size_t& pos, std::string_view& statement);
// Whether text from pos on holds a tree statement's keyword as nextTreeStatement looks
// for it: where that finds no statement, the text ends inside one.
bool holdsTreeKeyword(std::string_view text, std::size_t pos);

// Whether "\[[\s\S]+?\]" matches anywhere in text.
bool hasComment(std::string_view text);

// Appends text with every match of "\[[\s\S]+?\]" removed.
void appendWithoutComments(std::string_view text, std::string& out);

// Group 1 of "[\s\S]+?=\s*([\s\S]+)", first match: what follows the first '=' that has a
// character before it, less the whitespace right after that '='.
std::optional<std::string_view> findTreeDescription(std::string_view statement);

// What findTreeDescription finds in the statement less its comments, where that needs no
// copy: the statement has no '[' before its first '=' (after the first character) and only
// blanks and comments between that '=' and the description. Comments further on are not
// removed; nothing when the statement is not of this kind.
std::optional<std::string_view> findPlainTreeDescription(std::string_view statement);

// Appends description to out with the digits of every match of "([(,])\s*(\d+)" replaced by
// the decimal number that renumber(digits) returns. (Blanks may stand before a leaf
// number, as the tree reader allows them: "(1, 2)" renumbers both taxa.)
template <class Renumber>
void appendRenumbered(std::string_view description, std::string& out, Renumber renumber) {
    constexpr std::size_t max_digits = 10;
    const char* in = description.data();
    const std::size_t n = description.size();
    std::size_t used = out.size();
    // Room for the rest of the input and one number, kept up at every number.
    out.resize(used + n + max_digits);
    char* buffer = out.data();
    for (std::size_t i = 0; i < n;) {
        const std::size_t delimiter = findOpenOrComma(in, i, n);
        const std::size_t through = delimiter == n ? n : delimiter + 1;
        std::memcpy(buffer + used, in + i, through - i);
        used += through - i;
        i = through;
        std::size_t digits = i;
        while (digits < n && isSpace(in[digits]))
            ++digits;
        if (digits == n || !isDigit(in[digits]))
            continue;
        for (; i < digits; ++i)
            buffer[used++] = in[i];
        std::size_t end = i + 1;
        while (end < n && isDigit(in[end]))
            ++end;
        unsigned number = renumber(description.substr(i, end - i));
        std::size_t needed = used + max_digits + (n - end);
        if (needed > out.size()) {
            out.resize(std::max(needed, out.size() + out.size() / 2));
            buffer = out.data();
        }
        used = static_cast<std::size_t>(std::to_chars(buffer + used, buffer + used + max_digits, number).ptr - buffer);
        i = end;
    }
    out.resize(used);
}

}  // namespace qesta::nexus
