#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "nexus/name_scan.hpp"
#include "nexus/nexus_scan.hpp"
#include "nexus/tree_file_stream.hpp"
#include "test_util.hpp"
#include "util/error.hpp"

using qesta::TreeFileStream;
using qesta::XQesta;
using qesta::test::TempDir;
using qesta::test::writeFile;

namespace {

struct Scan {
    std::optional<std::string> translate;
    std::vector<std::string> statements;
    bool cut_off = false;  // the text ends inside a statement
    bool operator==(const Scan& o) const {
        return translate == o.translate && statements == o.statements && cut_off == o.cut_off;
    }
};

std::ostream& operator<<(std::ostream& os, const Scan& s) {
    os << "translate: " << (s.translate ? *s.translate : "(none)") << "\n";
    for (const std::string& st : s.statements)
        os << "statement: <" << st << ">\n";
    return os << (s.cut_off ? "cut off\n" : "");
}

// What the scanners find over the whole text; the translate statement (and the TAXA
// block) only in the text up to the end of the first tree statement of any keyword case.
Scan wholeTextScan(const std::string& text) {
    Scan scan;
    std::size_t first_end = 0;
    std::string_view statement;
    if (!qesta::nexus::nextNamedTreeStatement(text, first_end, statement))
        first_end = text.size();
    if (auto body = qesta::nexus::findTranslateBody(std::string_view(text).substr(0, first_end)))
        scan.translate = std::string(*body);
    std::size_t pos = 0;
    while (qesta::nexus::nextTreeStatement(text, pos, statement))
        scan.statements.emplace_back(statement);
    scan.cut_off = qesta::nexus::holdsTreeKeyword(text, pos);
    return scan;
}

Scan streamScan(TreeFileStream& stream) {
    Scan scan;
    if (auto body = stream.translateBody())
        scan.translate = std::string(*body);
    std::string_view statement;
    try {
        while (stream.nextStatement(statement))
            scan.statements.emplace_back(statement);
    } catch (const XQesta&) {
        scan.cut_off = true;
    }
    return scan;
}

// Texts made of the pieces that decide where statements and comments start and end.
std::string randomText(std::mt19937& rng) {
    static const char* const pieces[] = {"tree ",          "Tree\t", "utree\n", "tree", "ree ",  "t", "[",  "]",
                                         "[&U]",           ";",      "=",       " ",    "(1,2)", "x", "\n", "translate",
                                         "Translate 1 a;", "[]",     "tre[",    "e "};
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    std::string text = "#NEXUS\n";
    for (int i = length(rng); i > 0; --i)
        text += pieces[piece(rng)];
    return text;
}

const std::size_t kBlockSizes[] = {1, 2, 3, 5, 8, 13, 64, TreeFileStream::kBlockSize};

TEST(TreeFileStream, FindsWhatAWholeTextScanFindsWhateverTheBlockSize) {
    TempDir dir;
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        const std::string text = randomText(rng);
        const Scan expected = wholeTextScan(text);
        writeFile(dir.file("t.tre"), text);
        for (std::size_t block : kBlockSizes) {
            TreeFileStream stream(dir.file("t.tre"), block);
            EXPECT_EQ(stream.head(6), "#NEXUS");
            ASSERT_EQ(streamScan(stream), expected) << "block " << block << " text:\n" << text;
        }
        TreeFileStream in_memory = TreeFileStream::ofText(text);
        ASSERT_EQ(streamScan(in_memory), expected) << text;
    }
}

// Cases where only text far beyond a block decides: a comment closed much later hides
// keywords and ';', a statement spans many blocks, the translate statement comes late.
TEST(TreeFileStream, LateTextDecidesAsInTheWholeText) {
    const std::string filler(3000, 'x');
    const std::string cases[] = {
        "#NEXUS\n[ tree a = (1,2); " + filler + " ] tree b = (1,2);\n",
        "#NEXUS\n tree a = (" + filler + ");\n tree b = (1,2);",
        "#NEXUS\n[" + filler + "\n tree a = (1,2);",  // never closed: no comment
        "#NEXUS\n tree a = [" + filler + ";] (1,2);",
        "#NEXUS\n" + filler + " translate 1 a, 2 b; tree t = (1,2);",
        "#NEXUS\n[ translate 1 x; " + filler + "] translate 1 a; tree t = (1,2);",
        "#NEXUS\n tree t = (1,2)",                                     // no ';': cut off
        "#NEXUS\n tree t = (a,b);" + filler + " translate 1 a, 2 b;",  // after the first tree: none
    };
    TempDir dir;
    for (const std::string& text : cases) {
        writeFile(dir.file("t.tre"), text);
        for (std::size_t block : kBlockSizes) {
            TreeFileStream stream(dir.file("t.tre"), block);
            EXPECT_EQ(streamScan(stream), wholeTextScan(text)) << "block " << block << ": " << text.substr(0, 60);
        }
    }
}

// Files that name their taxa: Newick trees, and NEXUS statements of any keyword case,
// whose ';' may stand in quotes and comments. Whatever the block size the statements
// are those of the whole text, and a file that ends inside a statement is an error.
TEST(TreeFileStream, NamedStatementsAreThoseOfTheWholeText) {
    static const char* const pieces[] = {"(A,B)", ";", "'",  "'x;y'", "''",   "[", "]",
                                         "[c;]",  " ", "\n", "TREE ", "tree", "=", "Tree\t"};
    std::mt19937 rng(13);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    TempDir dir;
    for (int round = 0; round < 300; ++round) {
        const bool newick = round % 2 == 0;
        std::string text = newick ? "(" : "#NEXUS\n";
        for (int i = static_cast<int>(rng() % 30); i > 0; --i)
            text += pieces[piece(rng)];
        std::vector<std::string> expected;
        std::string_view statement;
        std::size_t pos = 0;
        while (newick ? qesta::nexus::nextNewickStatement(text, pos, statement)
                      : qesta::nexus::nextNamedTreeStatement(text, pos, statement))
            expected.emplace_back(statement);
        const std::string_view rest = std::string_view(text).substr(pos);
        const bool ends_in_tree = newick ? !qesta::nexus::holdsNoTree(rest) : qesta::nexus::holdsPartOfStatement(rest);
        writeFile(dir.file("t.tre"), text);
        for (std::size_t block : kBlockSizes) {
            TreeFileStream stream(dir.file("t.tre"), block);
            stream.readAsNamed(newick);
            std::vector<std::string> found;
            try {
                while (stream.nextStatement(statement))
                    found.emplace_back(statement);
                EXPECT_FALSE(ends_in_tree) << text;
            } catch (const XQesta& x) {
                EXPECT_TRUE(ends_in_tree) << x.what() << "\n" << text;
            }
            EXPECT_EQ(found, expected) << "block " << block << " text:\n" << text;
        }
    }
}

std::string errorOpening(const std::string& name) {
    try {
        TreeFileStream stream(name, 4);
        std::string_view statement;
        while (stream.nextStatement(statement)) {
        }
    } catch (const XQesta& x) {
        return x.what();
    }
    return "no error";
}

TEST(TreeFileStream, UnreadableEmptyAndBinaryFilesAreErrors) {
    TempDir dir;
    writeFile(dir.file("empty.tre"), "");
    writeFile(dir.file("late-nul.tre"), std::string("#NEXUS\n tree a = (1,2);\n tree b\0 = (1,2);", 34));
    EXPECT_EQ(errorOpening(dir.file("missing.tre")), "Could not read file " + dir.file("missing.tre"));
    EXPECT_EQ(errorOpening(dir.path()), "Could not read file " + dir.path());
    EXPECT_EQ(errorOpening(dir.file("empty.tre")), "File specified (" + dir.file("empty.tre") + ") is empty");
    EXPECT_EQ(errorOpening(dir.file("late-nul.tre")),
              "File " + dir.file("late-nul.tre") + " holds a NUL byte: it is not a text file");
}

}  // namespace
