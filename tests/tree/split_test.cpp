/*
 * Checks Split, a set of taxa packed into 64-bit words with the first taxon in the lowest bit, and
 * SplitView, which reads those words without copying them. Splits are built from taxon numbers or
 * from pattern strings, then compared with expected words, patterns, counts and set relations.
 * Many cases sit at 63, 64 and 65 taxa or use several words, where shifts and word-by-word loops
 * go wrong first. The order tests matter to code that sorts splits, as it must agree with equality
 * and put subsets first.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tree/split.hpp"
#include "tree/split_helpers.hpp"

using qesta::Split;
using qesta::SplitView;
using qesta::test::ofPattern;
using qesta::test::ofTaxa;

// A split is usable before any resize. Its _ic starts at -1, unlike the other figures, which are 0
// after a reset.
TEST(Split, NewSplitCoversFourTaxaInOneZeroWord) {
    Split s;
    EXPECT_EQ(s.ntax(), 4u);
    EXPECT_EQ(s.words(), std::vector<uint64_t>{0});
    EXPECT_EQ(s.createPatternRepresentation(), "----");
    EXPECT_EQ(s._ic, -1.0);
}

TEST(Split, PatternsReadBackWithTheirWordsAndCounts) {
    struct Case {
        std::string pattern;
        std::vector<uint64_t> words;
        unsigned on;
    };
    const std::string sixty_four_off(64, '-');
    // Patterns run from the lowest bit up: "-**-*-" sets bits 1, 2 and 4, so the word is 2 + 4 +
    // 16 = 0x16. With 130 taxa two words are full and the third holds the last two bits, 3. The
    // empty pattern still has one word.
    const Case cases[] = {
        {"", {0}, 0},
        {"-**-*-", {0x16}, 3},
        {"**---", {3}, 2},
        {sixty_four_off, {0}, 0},
        {sixty_four_off + "*", {0, 1}, 1},
        {std::string(63, '-') + "*", {uint64_t(1) << 63}, 1},
        {std::string(130, '*'), {~uint64_t(0), ~uint64_t(0), 3}, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        Split s = ofPattern(c.pattern);
        EXPECT_EQ(s.ntax(), c.pattern.size());
        EXPECT_EQ(s.words(), c.words);
        EXPECT_EQ(s.createPatternRepresentation(), c.pattern);
        // The leading x shows that appendPattern adds to the text and does not replace it.
        std::string text = "x";
        s.appendPattern(text);
        EXPECT_EQ(text, "x" + c.pattern);
        EXPECT_EQ(s.countOnBits(), c.on);
    }
}

// A view reads the split's taxa in place; its copy is a split of the same taxa.
TEST(SplitView, ReadsTheTaxaOfItsSplitInPlace) {
    const std::string sixty_four_off(64, '-');
    for (const std::string& pattern : {std::string("-**-*-"), sixty_four_off + "*", std::string(63, '-') + "**-",
                                       std::string(130, '*'), "*" + std::string(128, '-') + "*"}) {
        SCOPED_TRACE(pattern);
        const Split s = ofPattern(pattern);
        const SplitView view = s.view();
        // Addresses are compared here, not contents: the view must point into the split's own
        // storage, so it is usable only while s lives and its words stay in place.
        EXPECT_EQ(view.words(), s.words().data());
        EXPECT_EQ(view.nwords(), s.words().size());
        EXPECT_EQ(view.ntax(), s.ntax());
        for (unsigned t = 0; t < s.ntax(); ++t)
            EXPECT_EQ(view.isBitSet(t), s.isBitSet(t)) << t;
        EXPECT_EQ(view.countOnBits(), s.countOnBits());
        EXPECT_EQ(view.createPatternRepresentation(), pattern);
        const Split copy = view.toSplit();
        EXPECT_TRUE(copy == s);
        EXPECT_EQ(copy.ntax(), s.ntax());
        EXPECT_TRUE(copy.view() == view);
        // The same number of taxa as s, so only the bits can make the two views differ.
        const Split none = ofPattern(std::string(pattern.size(), '-'));
        EXPECT_FALSE(none.view() == view);
    }
}

TEST(Split, SpareBitsOfTheLastWordStayOffThroughResizeAndSetBit) {
    for (unsigned n : {1u, 5u, 63u, 64u, 65u, 127u, 128u, 200u}) {
        SCOPED_TRACE(n);
        Split s;
        s.resize(n);
        // Rounds up to whole words: 64 taxa need one word, 65 need two.
        EXPECT_EQ(s.words().size(), (n - 1) / 64 + 1);
        for (unsigned t = 0; t < n; ++t)
            s.setBit(t);
        EXPECT_EQ(s.countOnBits(), n);
        // The complement's pop count: exactly the spare bits, all of them off.
        unsigned complement = 0;
        for (uint64_t word : s.words())
            complement += static_cast<unsigned>(__builtin_popcountll(~word));
        // For n = 65 two words have 128 bits, so 63 must be off. Reading the raw words finds a
        // stray bit that a count limited to the taxa could miss.
        EXPECT_EQ(complement, 64 * s.words().size() - n);
        EXPECT_TRUE(s.isBitSet(n - 1));
    }
}

TEST(Split, ResizeToZeroKeepsOneWordAndClearResetsFigures) {
    // Taxon 70 lies in the second word, so the resize has to drop a word as well as the bits. The
    // figures are set away from their defaults to make the reset visible.
    Split s = ofTaxa(70, {1, 70});
    s._info = 1.5;
    s._prob = 0.5;
    s._dissonance = 0.25;
    s._ic = 0.75;
    s.resize(0);
    EXPECT_EQ(s.ntax(), 0u);
    EXPECT_EQ(s.words(), std::vector<uint64_t>{0});
    EXPECT_EQ(s.createPatternRepresentation(), "");
    EXPECT_EQ(s._info, 0.0);
    EXPECT_EQ(s._prob, 0.0);
    EXPECT_EQ(s._dissonance, 0.0);
    EXPECT_EQ(s._ic, -1.0);
}

TEST(Split, OrderOfThreeTaxaFollowsTheWordValue) {
    // The words of these sets are 1 to 7 in turn. Order goes by that value and not by the number
    // of taxa: {3} is 4 and comes after {1, 2}, which is 3.
    const std::vector<Split> ascending = {ofTaxa(3, {1}),    ofTaxa(3, {2}),    ofTaxa(3, {1, 2}),   ofTaxa(3, {3}),
                                          ofTaxa(3, {1, 3}), ofTaxa(3, {2, 3}), ofTaxa(3, {1, 2, 3})};
    for (size_t i = 0; i < ascending.size(); ++i)
        for (size_t j = 0; j < ascending.size(); ++j) {
            // The pairs with i equal to j also check that no split is less than itself.
            EXPECT_EQ(ascending[i].isLessThan(ascending[j]), i < j) << i << " " << j;
            EXPECT_EQ(ascending[i] < ascending[j], i < j);
            EXPECT_EQ(ascending[i] == ascending[j], i == j);
        }
}

TEST(Split, OrderMatchesWordVectorOrderOverSeveralWords) {
    // The fixed seed repeats the same splits on each run; 150 taxa fill three words.
    std::mt19937_64 rng(11);
    const unsigned ntax = 150;
    for (int k = 0; k < 500; ++k) {
        Split a, b;
        a.resize(ntax);
        b.resize(ntax);
        for (unsigned t = 0; t < ntax; ++t) {
            // sparse bits make equal leading words common
            if (rng() % 16 == 0)
                a.setBit(t);
            if (rng() % 16 == 0)
                b.setBit(t);
        }
        EXPECT_EQ(a.isLessThan(b), a.words() < b.words());
        EXPECT_EQ(b.isLessThan(a), b.words() < a.words());
    }
    // Taxon 64 (index 63) is the top bit of word 0: it outweighs every later word.
    Split top = ofTaxa(130, {64});
    // Word 0 is 1 here and 2^63 in top, so the comparison is settled before words 1 and 2 are
    // looked at.
    Split later = ofTaxa(130, {1, 65, 66, 130});
    EXPECT_TRUE(later.isLessThan(top));
    EXPECT_FALSE(top.isLessThan(later));
}

TEST(Split, SubsetsSortBeforeTheirSupersets) {
    // In each word a subset's value is at most that of its superset, so the first word that
    // differs decides for the subset. Here word 0 is 4 for inner and 5 for outer.
    Split inner = ofTaxa(100, {3, 70});
    Split outer = ofTaxa(100, {1, 3, 70, 99});
    EXPECT_TRUE(inner.isSubsetOf(outer));
    EXPECT_FALSE(outer.isSubsetOf(inner));
    EXPECT_TRUE(inner.isLessThan(outer));
    Split sum = inner;
    // Adding a split is a union: {3, 70} with {1, 99} gives exactly outer.
    sum.addSplit(ofTaxa(100, {1, 99}));
    EXPECT_EQ(sum, outer);
}

// Sets conflict when they overlap and neither holds the other, whichever words hold their taxa.
TEST(Split, ConflictIsThatOfTheSets) {
    struct Case {
        Split a, b;
        bool conflict;
    };
    // A conflict needs a shared taxon, one only in a and one only in b, and each may come from a
    // different word. For {1, 65, 66} and {1, 2, 65} these are 1, 66 and 2, so the findings must
    // be gathered over all words before deciding.
    const Case cases[] = {
        {ofTaxa(4, {1, 2}), ofTaxa(4, {2, 3}), true},
        {ofTaxa(4, {1, 2}), ofTaxa(4, {1, 2, 3}), false},
        {ofTaxa(4, {1, 2}), ofTaxa(4, {3, 4}), false},
        {ofTaxa(4, {1, 2}), ofTaxa(4, {1, 2}), false},
        {ofTaxa(130, {1, 65, 66}), ofTaxa(130, {2, 66, 67}), true},  // word 1 overlaps partly
        {ofTaxa(130, {1, 70}), ofTaxa(130, {2, 70}), true},          // words disjoint, then equal
        // word 0: a inside b; word 1: b inside a; no word conflicts on its own
        {ofTaxa(130, {1, 65, 66}), ofTaxa(130, {1, 2, 65}), true},
        {ofTaxa(130, {1, 65}), ofTaxa(130, {1, 2, 65, 66}), false},  // inside in every word
        {ofTaxa(130, {1, 66}), ofTaxa(130, {2, 65}), false},         // disjoint in every word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.createPatternRepresentation() + " " + c.b.createPatternRepresentation());
        EXPECT_EQ(c.a.conflictsWith(c.b), c.conflict);
        // The relation is symmetric, so swapping the two must not change the answer.
        EXPECT_EQ(c.b.conflictsWith(c.a), c.conflict);
    }
}

TEST(Split, EqualityAndOrderIgnoreTheFigures) {
    // Only the figures will differ between the copies. Were they part of the comparison, one clade
    // with different figures would count as two splits.
    Split a = ofTaxa(5, {2, 4});
    Split b = a;
    b._prob = 0.9;
    b._info = 2.0;
    b._ic = 0.3;
    b._dissonance = 0.1;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.isLessThan(b));
    EXPECT_FALSE(b.isLessThan(a));
}
