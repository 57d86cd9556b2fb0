#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <random>
// GCC 12 warns falsely inside <regex> at this optimisation level.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <string>
#include <utility>
#include <vector>

#include "io/list_file.hpp"
#include "nexus/nexus_scan.hpp"

namespace nexus = qesta::nexus;

namespace {

using Matches = std::vector<std::vector<std::string>>;

Matches treeStatements(const std::string& text) {
    Matches found;
    std::string_view statement;
    for (std::size_t pos = 0; nexus::nextTreeStatement(text, pos, statement);)
        found.push_back({std::string(statement)});
    return found;
}

Matches translateEntries(const std::string& body) {
    Matches found;
    nexus::TranslateEntry entry;
    for (std::size_t pos = 0; nexus::nextTranslateEntry(body, pos, entry);)
        found.push_back({std::string(entry.number), std::string(entry.name)});
    return found;
}

std::optional<std::string> translateBody(const std::string& text) {
    auto body = nexus::findTranslateBody(text);
    return body ? std::optional<std::string>(*body) : std::nullopt;
}

std::string withoutComments(const std::string& text) {
    std::string out;
    nexus::appendWithoutComments(text, out);
    EXPECT_EQ(nexus::hasComment(text), out != text) << text;
    return out;
}

std::optional<std::string> treeDescription(const std::string& statement) {
    auto description = nexus::findTreeDescription(statement);
    return description ? std::optional<std::string>(*description) : std::nullopt;
}

// The number that digits stand for, plus 1000 (modulo a million, for long runs).
unsigned shifted(std::string_view digits) {
    return static_cast<unsigned>(std::stoull(std::string(digits)) % 1000000 + 1000);
}

std::string shiftedNumbers(const std::string& description) {
    std::string out;
    nexus::appendRenumbered(description, out, shifted);
    return out;
}

// Each input scanned gives its expected result.
template <class Result, class Scan>
void expectCases(std::initializer_list<std::pair<std::string, Result>> cases, Scan scan) {
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(scan(input), expected) << '"' << input << '"';
}

}  // namespace

TEST(NexusScan, NexusToken) {
    for (const char* good : {"#nexus", "#Nexus", "#NEXUS\nbegin", "#NEXUSx"})
        EXPECT_TRUE(nexus::startsWithNexusToken(good)) << good;
    for (const char* bad : {"", "#NEXU", " #NEXUS", "\xef\xbb\xbf#NEXUS", "#NEXus", "#nEXUS", "NEXUS"})
        EXPECT_FALSE(nexus::startsWithNexusToken(bad)) << bad;
}

TEST(NexusScan, TreeStatementsAreLeftmostLazyMatches) {
    expectCases<Matches>(
        {
            {"begin trees;\n tree t1 = (1,2);\n tree t2 = (2,1);\nend;", {{"t1 = (1,2)"}, {"t2 = (2,1)"}}},
            {"tree ;;", {{";"}}},           // the body needs one character, even a ';'
            {"tree ;", {}},                 // ... so here there is none
            {"utree a=(1);", {{"a=(1)"}}},  // [Uu]* before the keyword
            {"UuTree a;", {{"a"}}},
            {"subtree a;", {{"a"}}},  // the keyword may end a longer word
            {"TREE a;", {}},          // "ree" is lower case
            {"Tree\ta;tree\nb;", {{"a"}, {"b"}}},
            {"tree\n\nt=(1);", {{"\nt=(1)"}}},  // one whitespace character belongs to the keyword
            {"trees; tree", {}},
            {"tree a", {}},
            {"tree tree a;", {{"tree a"}}},  // no overlapping statements
            {"treetree x;", {{"x"}}},
            {"[a tree for x]\ntree t=(1);", {{"t=(1)"}}},  // keywords in comments are passed over
            {"[tree]tree a;", {{"a"}}},
            {"[]tree a;", {{"a"}}},          // "[]" is no comment
            {"[]tree a;]tree b;", {{"b"}}},  // ... but "[]tree a;]" is one
            {"[x tree a;", {{"a"}}},         // an unclosed bracket opens no comment
            {"tree a=[;]x;", {{"a=["}}},     // a ';' in a comment still ends the statement
        },
        treeStatements);
}

TEST(NexusScan, TranslateBodyEndsAtFirstSemicolonAfterOneCharacter) {
    expectCases<std::optional<std::string>>(
        {
            {"begin trees;\n translate\n 1 A,\n 2 B;\n tree x = (1,2);", "\n 1 A,\n 2 B;"},
            {"Translate 1 A;", " 1 A;"},
            {"translate;x;", ";x;"},
            {"retranslate 1 A;", " 1 A;"},
            {"[translate x;] translate 1 A;", " 1 A;"},
            {"TRANSLATE 1 A;", std::nullopt},
            {"translate", std::nullopt},
            {"translate;", std::nullopt},
            {"translate 1 A", std::nullopt},
        },
        translateBody);
}

TEST(NexusScan, TranslateEntriesWithOptionalQuotes) {
    expectCases<Matches>(
        {
            {"\n 1 A,\n 2 'Pan troglodytes',\n 3 Gorilla\n;", {{"1", "A"}, {"2", "Pan troglodytes"}, {"3", "Gorilla"}}},
            {" 1\tHomo_sapiens ;", {{"1", "Homo_sapiens"}}},
            {" 007 A;", {{"007", "A"}}},
            {"1 'A'B',", {{"1", "A'B"}}},    // inner quote kept
            {"1 'A,B',", {{"1", "A"}}},      // a comma ends the name even inside quotes
            {"1 A 2 B,", {{"1", "A 2 B"}}},  // the name runs to the next ',' or ';'
            {"12x 3 A,", {{"3", "A"}}},      // digits need whitespace after them
            {"1 ;", {}},                     // the name needs one character
            {"1  ;", {{"1", " "}}},          // ... so the second blank becomes the name
            {"1 ';", {{"1", "'"}}},          // ... or the quote
            {"1 ,x;", {{"1", ",x"}}},
            {"4294967296 A;", {{"4294967296", "A"}}},
        },
        translateEntries);
}

TEST(NexusScan, CommentsEndAtFirstClosingBracket) {
    expectCases<std::string>(
        {
            {"t1 = [&U] ((1:0.1,2:0.2)[&prob=1]:0.3,3);", "t1 =  ((1:0.1,2:0.2):0.3,3);"},
            {"a[]x]b", "ab"},  // the comment needs one character: "]" is it
            {"a[]b", "a[]b"},  // an empty pair stays
            {"[[a]]", "]"},    // no nesting
            {"[x][y]z", "z"},
            {"a[b]c[d", "ac[d"},  // an unclosed bracket stays
            {"a]b[", "a]b["},
        },
        withoutComments);
}

TEST(NexusScan, DescriptionFollowsFirstEqualsAfterName) {
    expectCases<std::optional<std::string>>(
        {
            {"t1 = (1,2)", "(1,2)"},
            {"t1 =\n\t(1,2)", "(1,2)"},
            {"t = a = b", "a = b"},
            {"==x", "x"},              // the first '=' is the name
            {"t=  ", " "},             // the description needs one character
            {"=(1,2)", std::nullopt},  // no name before the '='
            {"t =", std::nullopt},
            {"(1,2)", std::nullopt},
        },
        treeDescription);
}

TEST(NexusScan, OnlyNumbersAfterParenthesisOrCommaAreTaxonNumbers) {
    expectCases<std::string>(
        {
            {"((1:0.1,2:0.2)3:0.3,(44,05)10)", "((1001:0.1,1002:0.2)3:0.3,(1044,1005)10)"},
            {"(A,(B,C))", "(A,(B,C))"},
            {"(,1,,2(3", "(,1001,,1002(1003"},
            {"1,2", "1,1002"},
            {"(1e5,x1)", "(1001e5,x1)"},
            {"(0000007,1)", "(1007,1001)"},               // numbers shrink and grow
            {"( 1,\n\t2 ,3)", "( 1001,\n\t1002 ,1003)"},  // blanks before a number, as the tree reader allows
            {"(1, x2, :3)", "(1001, x2, :3)"},
        },
        shiftedNumbers);
}

// The scanners against the regular-expression library on many short texts built from the
// tokens that matter to each pattern (short texts only: the library recurses per character).
class ScannersAgreeWithRegex : public ::testing::Test {
protected:
    std::string randomText(const std::vector<std::string>& tokens) {
        std::uniform_int_distribution<std::size_t> count(0, 8), pick(0, tokens.size() - 1);
        std::string text;
        for (std::size_t n = count(_random); n > 0; --n)
            text += tokens[pick(_random)];
        return text;
    }

    static Matches regexMatches(const std::regex& pattern, const std::string& text, std::vector<int> groups) {
        Matches found;
        for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
            std::vector<std::string> match;
            for (int g : groups)
                match.push_back((*it)[g].str());
            found.push_back(match);
        }
        return found;
    }

    static constexpr int rounds = 3000;
    std::mt19937 _random{20240607};
};

TEST_F(ScannersAgreeWithRegex, TreeStatementsAndTranslate) {
    const std::regex tree_pattern("[Uu]*[Tt]ree\\s([\\s\\S]+?);");
    const std::regex body_pattern("[Tt]ranslate([\\S\\s]+?;)");
    const std::regex entry_pattern("(\\d+)\\s+'?([\\s\\S]+?)'?\\s*[,;]");
    const std::vector<std::string> tree_tokens{"tree", "Tree", "ree", "t", "u", "U", " ", "\n", ";", "x", "="};
    const std::vector<std::string> body_tokens{"translate", "Translate", "t", " ", ";", "1", "x"};
    const std::vector<std::string> entry_tokens{"1", "23", " ", "\t", "'", ",", ";", "A", "b c"};
    for (int i = 0; i < rounds; ++i) {
        std::string text = randomText(tree_tokens);
        EXPECT_EQ(treeStatements(text), regexMatches(tree_pattern, text, {1})) << '"' << text << '"';

        text = randomText(body_tokens);
        std::smatch m;
        auto expected = std::regex_search(text, m, body_pattern) ? std::optional<std::string>(m[1]) : std::nullopt;
        EXPECT_EQ(translateBody(text), expected) << '"' << text << '"';

        text = randomText(entry_tokens);
        EXPECT_EQ(translateEntries(text), regexMatches(entry_pattern, text, {1, 2})) << '"' << text << '"';
    }
}

TEST_F(ScannersAgreeWithRegex, CommentsNamesNumbersAndWhitespace) {
    const std::regex comment_pattern("\\[[\\s\\S]+?\\]");
    const std::regex name_pattern("[\\s\\S]+?=\\s*([\\s\\S]+)");
    const std::regex number_pattern("([(,])(\\d+)");
    const std::regex space_pattern("\\s+");
    const std::vector<std::string> comment_tokens{"[", "]", "a", "&U"};
    const std::vector<std::string> name_tokens{"=", " ", "\n", "t", "(1)"};
    const std::vector<std::string> number_tokens{"(", ",", ")", ":", "1", "20", "a", "."};
    const std::vector<std::string> space_tokens{" ", "\t", "\n", "a", "bc"};
    for (int i = 0; i < rounds; ++i) {
        std::string text = randomText(comment_tokens);
        EXPECT_EQ(withoutComments(text), std::regex_replace(text, comment_pattern, "")) << '"' << text << '"';

        text = randomText(name_tokens);
        std::smatch m;
        auto expected = std::regex_search(text, m, name_pattern) ? std::optional<std::string>(m[1]) : std::nullopt;
        EXPECT_EQ(treeDescription(text), expected) << '"' << text << '"';

        text = randomText(number_tokens);
        std::string expected_numbers;
        auto copied = text.cbegin();
        for (std::sregex_iterator it(text.begin(), text.end(), number_pattern), end; it != end; ++it) {
            expected_numbers.append(copied, (*it)[2].first).append(std::to_string(shifted((*it)[2].str())));
            copied = (*it)[2].second;
        }
        expected_numbers.append(copied, text.cend());
        EXPECT_EQ(shiftedNumbers(text), expected_numbers) << '"' << text << '"';

        text = randomText(space_tokens);
        std::vector<std::string> pieces(std::sregex_token_iterator(text.begin(), text.end(), space_pattern, -1),
                                        std::sregex_token_iterator());
        EXPECT_EQ(qesta::splitOnWhitespace(text), pieces) << '"' << text << '"';
    }
}
