#include "nexus/nexus_scan.hpp"

namespace qesta::nexus {

namespace {

constexpr auto npos = std::string_view::npos;

// Position of the first 'T' or 't' at or after pos that is followed by rest.
std::size_t findCapitalisedKeyword(std::string_view text, std::size_t pos, std::string_view rest) {
    for (std::size_t k = text.find(rest, pos + 1); k != npos; k = text.find(rest, k + 1)) {
        char first = text[k - 1];
        if (first == 'T' || first == 't')
            return k - 1;
    }
    return npos;
}

// Like findCapitalisedKeyword, but passes over keywords inside comments ("\[[\s\S]+?\]")
// that open at or after pos.
std::size_t findKeywordOutsideComments(std::string_view text, std::size_t pos, std::string_view rest) {
    std::size_t k = findCapitalisedKeyword(text, pos, rest);
    while (k != npos) {
        std::size_t open = text.find('[', pos);
        if (open == npos || open > k)
            return k;
        std::size_t close = text.find(']', open + 2);
        if (close == npos)
            return k;
        pos = close + 1;
        if (k < close)
            k = findCapitalisedKeyword(text, pos, rest);
    }
    return npos;
}

// The name of a translate entry whose lazy name group starts at q: it ends at the first
// place from which "'?\s*[,;]" reaches the next ',' or ';' after q. Returns the match end.
std::size_t matchEntryName(std::string_view body, std::size_t q, std::string_view& name) {
    std::size_t stop = body.find_first_of(",;", q + 1);
    if (stop == npos)
        return npos;
    std::size_t e = stop;
    while (e > q + 1 && isSpace(body[e - 1]))
        --e;
    if (e > q + 1 && body[e - 1] == '\'')
        --e;
    name = body.substr(q, e - q);
    return stop + 1;
}

// The rest of a translate entry after its digits, which end at d. Tries the choices in the
// order a backtracking matcher would: most whitespace first, an opening quote taken before
// it is left to the name.
std::size_t matchEntryRest(std::string_view body, std::size_t d, std::string_view& name) {
    std::size_t ws_end = d;
    while (ws_end < body.size() && isSpace(body[ws_end]))
        ++ws_end;
    for (std::size_t p = ws_end; p > d; --p) {
        if (p < body.size() && body[p] == '\'') {
            std::size_t end = matchEntryName(body, p + 1, name);
            if (end != npos)
                return end;
        }
        std::size_t end = matchEntryName(body, p, name);
        if (end != npos)
            return end;
    }
    return npos;
}

}  // namespace

bool startsWithNexusToken(std::string_view text) {
    std::string_view start = text.substr(0, 6);
    return start == "#nexus" || start == "#Nexus" || start == "#NEXUS";
}

std::optional<std::string_view> findTranslateBody(std::string_view text) {
    constexpr std::size_t keyword_length = 9;
    std::size_t k = findKeywordOutsideComments(text, 0, "ranslate");
    if (k == npos || k + keyword_length >= text.size())
        return std::nullopt;
    std::size_t body = k + keyword_length;
    std::size_t semicolon = text.find(';', body + 1);
    if (semicolon == npos)
        return std::nullopt;
    return text.substr(body, semicolon + 1 - body);
}

bool nextTranslateEntry(std::string_view body, std::size_t& pos, TranslateEntry& entry) {
    std::size_t i = pos;
    while (i < body.size()) {
        if (!isDigit(body[i])) {
            ++i;
            continue;
        }
        // A match starting inside a run of digits would see the same rest, so a run is
        // tried once, from its first digit.
        std::size_t d = i;
        while (d < body.size() && isDigit(body[d]))
            ++d;
        std::size_t end = matchEntryRest(body, d, entry.name);
        if (end != npos) {
            entry.number = body.substr(i, d - i);
            pos = end;
            return true;
        }
        i = d;
    }
    return false;
}

namespace {

// Where the body of the first tree statement keyword at or after pos begins, past
// the keyword and the whitespace character after it; npos for none.
std::size_t treeStatementBody(std::string_view text, std::size_t pos) {
    constexpr std::size_t keyword_length = 4;
    for (std::size_t k = findKeywordOutsideComments(text, pos, "ree"); k != npos;
         k = findKeywordOutsideComments(text, k + 1, "ree")) {
        const std::size_t body = k + keyword_length + 1;
        if (body <= text.size() && isSpace(text[body - 1]))
            return body;
    }
    return npos;
}

}  // namespace

// The earliest keyword decides: a later one could only need a later ';'.
bool nextTreeStatement(std::string_view text, std::size_t& pos, std::string_view& statement) {
    const std::size_t body = treeStatementBody(text, pos);
    const std::size_t semicolon = body < text.size() ? text.find(';', body + 1) : npos;
    if (semicolon == npos)
        return false;
    statement = text.substr(body, semicolon - body);
    pos = semicolon + 1;
    return true;
}

bool holdsTreeKeyword(std::string_view text, std::size_t pos) { return treeStatementBody(text, pos) != npos; }

bool hasComment(std::string_view text) {
    std::size_t open = text.find('[');
    return open != npos && text.find(']', open + 2) != npos;
}

void appendWithoutComments(std::string_view text, std::string& out) {
    std::size_t copied = 0;
    // When the first '[' has no ']' at least two places on, no later '[' has one either.
    for (std::size_t open = text.find('['); open != npos && open + 2 <= text.size(); open = text.find('[', copied)) {
        std::size_t close = text.find(']', open + 2);
        if (close == npos)
            break;
        out.append(text.data() + copied, open - copied);
        copied = close + 1;
    }
    out.append(text.data() + copied, text.size() - copied);
}

std::optional<std::string_view> findTreeDescription(std::string_view statement) {
    std::size_t equals = statement.find('=', 1);
    // Only an '=' at the very end fails, and no later '=' can follow it.
    if (equals == npos || equals + 1 >= statement.size())
        return std::nullopt;
    std::size_t start = equals + 1;
    while (start < statement.size() && isSpace(statement[start]))
        ++start;
    // "([\s\S]+)" needs one character: all-blank tails give their last blank back.
    if (start == statement.size())
        start = statement.size() - 1;
    return statement.substr(start);
}

std::optional<std::string_view> findPlainTreeDescription(std::string_view statement) {
    std::size_t equals = statement.find('=', 1);
    if (equals == npos || statement.substr(0, equals).find('[') != npos)
        return std::nullopt;
    std::size_t start = equals + 1;
    for (;;) {
        while (start < statement.size() && isSpace(statement[start]))
            ++start;
        if (start == statement.size() || statement[start] != '[')
            break;
        std::size_t close = statement.find(']', start + 1);
        if (close == npos || close == start + 1)
            return std::nullopt;
        start = close + 1;
    }
    return statement.substr(start);
}

}  // namespace qesta::nexus
