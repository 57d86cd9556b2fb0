#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "count/counted_sample.hpp"
#include "newick/newick_marks.hpp"
#include "newick/plain_tree_reader.hpp"
#include "newick/tree_from_newick.hpp"

namespace qesta::test {
namespace {

unsigned wordsFor(unsigned ntax) { return (ntax - 1) / 64 + 1; }

// The conditional clades of a description found the general way: the tree built, then walked.
std::vector<KeyCounts> builtKeys(const std::string& description, unsigned ntax, int root_at) {
    CCDMap ccdmap;
    ccdmap.reset(1, wordsFor(ntax));
    TreeManip<Node> tm;
    buildTopologyFromNewick(tm, description, root_at);
    for (const Node* nd : tm._tree->_preorder) {
        if (!nd->_left_child)
            continue;
        std::vector<uint64_t> parent = nd->_split.words();
        std::vector<uint64_t> a = nd->_left_child->_split.words();
        std::vector<uint64_t> b = nd->_left_child->_right_sib->_split.words();
        if (b < a)
            std::swap(a, b);
        std::vector<uint64_t> key = parent;
        key.insert(key.end(), a.begin(), a.end());
        key.insert(key.end(), b.begin(), b.end());
        ccdmap.incrementConditional(key.data(), 0);
    }
    return dump(ccdmap);
}

// The same, from what the plain reader read, an inner child's clade the first
// split of its key; checks its clade sizes and the keys written as read on the way.
std::vector<KeyCounts> readKeys(PlainTreeReader& reader, unsigned ntax) {
    const unsigned nwords = wordsFor(ntax);
    std::vector<uint64_t> keys(reader.size() * 3 * nwords);
    auto split_of = [&](PlainTreeReader::Child c) {
        return reader.isLeaf(c) ? reader.leafSplit(c) : &keys[(c - ntax) * 3 * nwords];
    };
    CCDMap ccdmap;
    ccdmap.reset(1, nwords);
    for (size_t i = 0; i < reader.size(); ++i) {
        const uint64_t* key = &keys[i * 3 * nwords];
        reader.key(i, split_of, &keys[i * 3 * nwords]);
        unsigned taxa = 0;
        for (unsigned w = 0; w < nwords; ++w)
            taxa += static_cast<unsigned>(__builtin_popcountll(key[w]));
        EXPECT_EQ(reader.isLarge(i), taxa >= 3);
        if (nwords <= PlainTreeReader::kWidestKeyed) {
            const uint64_t* as_read = reader.keys() + i * 3 * nwords;
            EXPECT_TRUE(std::equal(key, key + 3 * nwords, as_read)) << "node " << i;
        }
        ccdmap.incrementConditional(key, 0);
    }
    return dump(ccdmap);
}

// A random binary tree over taxa 1..ntax in plain form, in the ways samplers write one:
// edge lengths or none, in several number forms, and now and then an inner-node label.
std::string randomPlainTree(std::mt19937& rng, unsigned ntax, bool rooted) {
    static const char* const lengths[] = {"", ":0.1", ":1.834846e-01", ":2E+1", ":.5", ":+3", ":-0", ":10"};
    static const char* const labels[] = {"", "", "", "0.95", "100"};
    auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const bool with_lengths = pick(4) != 0;
    auto length = [&] { return with_lengths ? std::string(lengths[1 + pick(std::size(lengths) - 1)]) : std::string(); };
    std::vector<std::string> parts;
    for (unsigned t = 1; t <= ntax; ++t)
        parts.push_back((pick(10) == 0 ? "0" : "") + std::to_string(t) + length());
    const size_t top = rooted ? 2 : 3;
    while (parts.size() > top) {
        size_t a = pick(parts.size());
        std::string first = parts[a];
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(a));
        size_t b = pick(parts.size());
        parts[b] = "(" + first + "," + parts[b] + ")" + labels[pick(std::size(labels))] + length();
    }
    std::string newick = "(" + parts[0];
    for (size_t i = 1; i < parts.size(); ++i)
        newick += "," + parts[i];
    return newick + ")";
}

struct Shape {
    unsigned ntax;
    bool rooted;
};

const Shape kShapes[] = {{3, false},  {4, false},  {5, true},  {9, false},  {9, true},
                         {63, false}, {64, false}, {65, true}, {65, false}, {130, false}};

TEST(PlainTreeReader, ReadsSampledTreesToTheCladesOfTheBuiltTree) {
    std::mt19937 rng(11);
    for (const Shape& shape : kShapes) {
        for (int round = 0; round < 40; ++round) {
            const int root_at = shape.rooted ? 0 : 1 + static_cast<int>(rng() % shape.ntax);
            PlainTreeReader reader(shape.ntax, wordsFor(shape.ntax), root_at);
            const std::string d = randomPlainTree(rng, shape.ntax, shape.rooted);
            ASSERT_TRUE(reader.read(d, nullptr)) << d;
            ASSERT_EQ(readKeys(reader, shape.ntax), builtKeys(d, shape.ntax, root_at)) << d << " rooted at " << root_at;
        }
    }
}

// Whatever the damage, a description the reader takes is one the tree builder
// builds, to the same clades; the rest go the general way.
TEST(PlainTreeReader, TakesOnlyDamagedDescriptionsThatBuildToTheSameClades) {
    std::mt19937 rng(23);
    const std::string damage = "(),:0123456789.e+- x[]';|";
    unsigned taken = 0;
    for (int k = 0; k < 6000; ++k) {
        const Shape& shape = kShapes[rng() % std::size(kShapes)];
        const int root_at = shape.rooted ? 0 : 1 + static_cast<int>(rng() % shape.ntax);
        std::string d = randomPlainTree(rng, std::min(shape.ntax, 9u), shape.rooted);
        for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0 && !d.empty(); --edits) {
            size_t at = rng() % d.size();
            char c = damage[rng() % damage.size()];
            switch (rng() % 3) {
            case 0: d.insert(d.begin() + static_cast<std::ptrdiff_t>(at), c); break;
            case 1: d.erase(at, 1); break;
            default: d[at] = c;
            }
        }
        const unsigned ntax = std::min(shape.ntax, 9u);
        PlainTreeReader reader(ntax, wordsFor(ntax), root_at);
        if (!reader.read(d, nullptr))
            continue;
        ++taken;
        std::vector<KeyCounts> built;
        ASSERT_NO_THROW(built = builtKeys(d, ntax, root_at)) << d;
        ASSERT_EQ(readKeys(reader, ntax), built) << d;
    }
    EXPECT_GT(taken, 100u);  // the damage left many descriptions plain
}

TEST(PlainTreeReader, DeclinesWhatIsNotPlain) {
    const char* const declined[] = {
        "(1,2,(3,(4,5)))x",       // label on the outermost node
        "(1,2,(3,(4,5))):0.1",    // length on the outermost node
        "(1,2,(3,(4,5))",         // never closed
        "(1,2,(3,(4,5))))",       // closed once too often
        "(1, 2,(3,(4,5)))",       // blank
        "(1,2,(3,(4,5)));",       // ';'
        "(1,2,(3,[c](4,5)))",     // comment
        "('1',2,(3,(4,5)))",      // quoted label
        "(1,2,3,(4,5))",          // four children at the top
        "(1,(2,3,4),5)",          // polytomy
        "((1,2),(3,(4,5)))",      // rooted-looking, read unrooted
        "(1,2,(3,((4,5))))",      // one child
        "(1,2,(3,4))",            // taxon 5 missing
        "(1,2,(3,(4,4)))",        // taxon 4 twice
        "(1,2,(3,(4,6)))",        // no taxon 6
        "(0,2,(3,(4,5)))",        // no taxon 0
        "(1,2a,(3,(4,5)))",       // label that is not a number
        "(1,2.0,(3,(4,5)))",      // nor is this one, taken as taxon 2 elsewhere
        "(1:,2,(3,(4,5)))",       // empty length
        "(1:0.5:1,2,(3,(4,5)))",  // two lengths
        "(1,2,(3,(4,5):1:2))",    // two lengths on an inner node
        "(1,2,(3,(4,5)0.9::1))",
        "(1,2,(3,(4,5)0.9:))",  // label, empty length
        "(:1,2,(3,(4,5)))",     // length without a leaf
        "(1,2:,(3,(4,5)))",
        "(1:0.5x,2,(3,(4,5)))",     // bad length character
        "(1:0.5|0.7,2,(3,(4,5)))",  // kept-part length
        "(1,2,(3,(4,5))x(6))",      // label then '('
        "(1,2,(3,(4,5)x(1)))",
        "(1,2,(3(4,5)))",  // number then '('
        "(1,,2,(3,(4,5)))",
        "(1,2,(3,(4,5)),)",
        "(1,2,(3,(4,5)()))",
        "(1,2,(3,(4,0000000005)))",  // ten digits
        "(0000000001,2,(3,(4,5)))",
        "(2,(3,(4,5)),0000000001)",  // ten digits, at the end
        "(1,2e1,(3,(4,5)))",         // number, then what is not ':'
        "(1,2-1,(3,(4,5)))",
        "(001e,2,(3,(4,5)))",
        "(0001+,2,(3,(4,5)))",
        "(2,(3,(4,5)),1.)",
        "(2,(3,(4,5)),1e)",
        "(2,(3,(4,5)),01:)",
        "(2,(3,(4,5)),6)",  // no taxon 6, at the end
        "",
        "1",
    };
    for (const char* d : declined) {
        PlainTreeReader reader(5, 1, 1);
        EXPECT_FALSE(reader.read(d, nullptr)) << d;
    }
    PlainTreeReader rooted(4, 1, 0);
    EXPECT_FALSE(rooted.read("(1,2,(3,4))", nullptr));  // three children at the top of a rooted tree
    EXPECT_TRUE(rooted.read("((1,2),(3,4))", nullptr));
    PlainTreeReader far_outgroup(5, 1, 6);
    EXPECT_FALSE(far_outgroup.read("(1,2,(3,(4,5)))", nullptr));
}

// Leaf numbers of one to nine digits, anywhere in the text (the last few
// characters are read one by one), with edge lengths or without.
TEST(PlainTreeReader, ReadsLeafNumbersOfOneToNineDigits) {
    const char* const read[] = {
        "(1,2,(3,(4,5)))",
        "(01,002,(0003,(00004,000005)))",
        "(0000001,00000002,(000000003,(4,5)))",
        "(1,2,(3,(4,000000005)))",
        "(001:1,0002:1,(00003:1,(4:1,5:1):1):1)",
        "(2,(3,(4,5)),1)",
        "(2,(3,(4,5)),01)",
        "(2,(3,(4,5)),001)",
        "(2,(3,(4,5)),0001)",
        "(2,(3,(4,5)),000000001)",
        "(2,(3,(4,5)),1:1)",
        "(2,(3,(4,5)),1:12345)",
        "(2:1e-2,(3:1e-2,(4:1e-2,5:1e-2)100:1e-2):1e-2,1:1e-2)",
    };
    for (const char* d : read) {
        PlainTreeReader reader(5, 1, 1);
        ASSERT_TRUE(reader.read(d, nullptr)) << d;
        EXPECT_EQ(readKeys(reader, 5), builtKeys(d, 5, 1)) << d;
    }
}

TEST(PlainTreeReader, RenumbersLeavesAsTheTranslateTableSays) {
    // File numbers 7, 3, 9, 4, 8 stand for taxa 1..5.
    std::vector<unsigned> renumber(10, 0);
    renumber[7] = 1;
    renumber[3] = 2;
    renumber[9] = 3;
    renumber[4] = 4;
    renumber[8] = 5;
    PlainTreeReader reader(5, 1, 1);
    ASSERT_TRUE(reader.read("(7:1,3:1,(9:1,(4:1,8:1)0.9:1):1)", &renumber));
    EXPECT_EQ(readKeys(reader, 5), builtKeys("(1,2,(3,(4,5)))", 5, 1));
    EXPECT_FALSE(reader.read("(7,3,(9,(4,1)))", &renumber));   // 1 is not in the table
    EXPECT_FALSE(reader.read("(7,3,(9,(4,12)))", &renumber));  // beyond it
}

// Every kernel this processor runs gives the marks of the bytewise one, on
// texts of any length (colon counts are summed in blocks of windows).
TEST(NewickMarks, KernelsAgreeWithTheBytewiseMarks) {
    std::vector<MarkWindows> kernels{fastestMarkWindows()};
#if defined(__x86_64__)
    kernels.push_back(detail::markWindowsSse2);
#endif
    auto expectAgree = [&kernels](const std::string& text) {
        std::vector<uint64_t> expected((text.size() + 63) / 64), nodes(expected.size());
        const NewickMarks bytewise = markText(detail::markWindowsBytewise, text.data(), text.size(), expected.data());
        for (MarkWindows mark : kernels) {
            const NewickMarks fast = markText(mark, text.data(), text.size(), nodes.data());
            ASSERT_EQ(nodes, expected) << text;
            ASSERT_EQ(fast.colons, bytewise.colons) << text;
            ASSERT_EQ(fast.plain, bytewise.plain) << text;
        }
    };
    for (int byte = 0; byte < 256; ++byte) {  // every character, among digits
        std::string text(64, '1');
        text[static_cast<size_t>(byte) % 64] = static_cast<char>(byte);
        expectAgree(text);
    }
    expectAgree(std::string(64 * 300 + 7, ':'));
    std::mt19937 rng(5);
    const std::string alphabet = "(),:0123456789.+-eEx ;[]'*/\t\xff\x80\xa8\xe5";
    for (int round = 0; round < 3000; ++round) {
        const size_t variety = 1 + rng() % alphabet.size();
        std::string text(rng() % 400, ' ');
        for (char& c : text)
            c = alphabet[rng() % variety];
        expectAgree(text);
    }
}

}  // namespace
}  // namespace qesta::test
