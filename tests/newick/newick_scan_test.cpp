// libstdc++'s regex headers trip this warning at -O2.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <string>

#include "newick/newick_scan.hpp"

using qesta::countNewickLeaves;
using qesta::leadingDouble;
using qesta::leadingInteger;

namespace {

// The leaf-label pattern run by a regex engine, as the reference for the scanner
// (short texts only).
unsigned regexCount(const std::string& text) {
    static const std::regex pattern("[(,]\\s*(\\d+|\\S+?|['][\\s\\S]+?['])\\s*(?=[,):])");
    return static_cast<unsigned>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Counts as the pattern's semantics give them (checked with a second regex engine).
TEST(CountLeafLabels, TrickyTexts) {
    struct Case {
        const char* text;
        unsigned count;
    };
    const Case cases[] = {
        {"", 0},
        {"((1,2),3,4)", 4},
        {"((1,2)x,3,4)", 4},   // a label after ')' is not a leaf
        {"(1,2,3", 2},         // the last leaf is followed by nothing
        {"(1,2)3:0.1,4)", 3},  // ")3" starts no match
        {"( 1 , 2 ,3)", 3},    // blanks on both sides
        {"(1\t,\n2)", 2},      // any whitespace
        {"(\v1\f,2)", 2},
        {"(1 2,3)", 1},  // "1 2" is no label
        {"((a b),c)", 1},
        {"(12ab,3)", 2},  // \S+? runs past the digits
        {"(1;,2)", 2},    // ';' is part of a label
        {"(1:0.5,2:1e-3,3:+.25)", 3},
        {"(1 :0.1,2)", 2},
        {"(:,:)", 2},     // \S+? takes the ':' itself
        {"(,,)", 1},      // "(," then ",)" has nothing before ')'
        {"((((1,2)", 2},  // "((((1" is one match
        {"(a(b,c)", 2},
        {"('a b',2,3)", 3},  // quoted label with a blank
        {"('a' x',2)", 2},   // the quote ends only where ",):" follows
        {"('x' 'y',1)", 2},
        {"( ' ' ,1)", 2},
        {"('a)'b',c)", 2},  // the lazy run stops at ')' inside the quotes
        {"('1,2,3)", 3},    // unclosed quote: commas still start matches
        {"(',',')", 3},
        {"('',1)", 2},
        {"(''',1)", 2},
        {"(1,'2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(countNewickLeaves(c.text), c.count);
        EXPECT_EQ(regexCount(c.text), c.count);
    }
}

TEST(CountLeafLabels, AgreesWithARegexEngineOnRandomTexts) {
    std::mt19937 rng(2024);
    const std::string alphabet = "(),:' 1a\t;\n2(,(,";
    for (int k = 0; k < 20000; ++k) {
        std::string text(rng() % 15, ' ');
        for (char& c : text)
            c = alphabet[rng() % alphabet.size()];
        ASSERT_EQ(countNewickLeaves(text), regexCount(text)) << '"' << text << '"';
    }
}

TEST(CountLeafLabels, LongTextsWithFailedSearches) {
    // Every '(' here starts a search that fails only at the end of the text.
    std::string quoted_starts;
    for (int i = 0; i < 5000; ++i)
        quoted_starts += "(' ";
    EXPECT_EQ(countNewickLeaves(std::string(5000, '(') + "a b"), 0u);
    EXPECT_EQ(countNewickLeaves(quoted_starts + "x"), 0u);
    EXPECT_EQ(countNewickLeaves(quoted_starts + "',"), 1u);  // one quoted label up to the last quote
    EXPECT_EQ(countNewickLeaves(quoted_starts + "1,"), 0u);  // no closing quote, and "' 1" is no run
}

TEST(LeadingDouble, ReadsTheLongestDecimalPrefix) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"", 0.0},
        {"0.5", 0.5},
        {"1e-3", 0.001},
        {"+.25", 0.25},
        {"-2", -2.0},
        {"1.5e", 1.5},
        {"1.5e+", 1.5},
        {"2E2", 200.0},
        {"1.2.3", 1.2},
        {"3-4", 3.0},
        {"--1", 0.0},
        {"-", 0.0},
        {".", 0.0},
        {"e5", 0.0},
        {"0.01234567", 0.01234567},
        {"1.234567e-02", 0.01234567},
        {"12345678901234567890123", 12345678901234567890123.0},
        {"1e400", HUGE_VAL},
        {"4.9e-324", 4.9e-324},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(sameBits(leadingDouble(c.text), c.value)) << leadingDouble(c.text);
    }
    EXPECT_TRUE(std::signbit(leadingDouble("-0")));
    EXPECT_TRUE(std::signbit(leadingDouble("-0.0e5")));
}

TEST(LeadingDouble, GivesTheBitsOfStrtod) {
    std::mt19937_64 rng(5);
    const std::string alphabet = "0123456789+-.eE";
    for (int k = 0; k < 200000; ++k) {
        std::string text;
        if (k % 2 == 0) {
            text.resize(rng() % 14);
            for (char& c : text)
                c = alphabet[rng() % alphabet.size()];
        } else {
            char buf[64];
            double v = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 200) - 150);
            std::snprintf(buf, sizeof buf, k % 4 == 1 ? "%.*g" : "%.*e", static_cast<int>(rng() % 20), v);
            text = buf;
        }
        ASSERT_TRUE(sameBits(leadingDouble(text), std::strtod(text.c_str(), nullptr))) << text;
    }
}

TEST(LeadingInteger, ReadsAsAtoiDoes) {
    struct Case {
        const char* text;
        long long value;
    };
    const Case cases[] = {
        {"12", 12}, {" 7", 7}, {"+3x", 3}, {"-4", -4}, {"1.9", 1},
        {"x1", 0},  {"", 0},   {"+-5", 0}, {"0", 0},   {"99999999999999999999", 1000000000000LL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leadingInteger(c.text), c.value) << c.text;
}

TEST(RootedBinaryShape, TwoSubtreesAtTheBaseAndOneCommaFewerThanLeaves) {
    struct Case {
        const char* text;
        unsigned leaves;
        bool rooted_shape;
    };
    const Case cases[] = {
        {"((1,2),(3,4))", 4, true},        {"(1,2)", 2, true},
        {"((1,2),(3,(4,5)));", 5, true},   {"((1,2),3,4)", 4, false},  // three-way base
        {"((1,2),(3,4))", 5, false},                                   // a leaf short
        {"(('a,b',2),(3,4))", 4, true},    {"(('it''s, (x',2),(3,4))", 4, true},
        {"((1,2),(3,4)),(5,6)", 4, false}, {"", 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qesta::hasRootedBinaryShape(c.text, c.leaves), c.rooted_shape) << c.text << " " << c.leaves;
}
