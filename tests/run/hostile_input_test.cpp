/*
 * Runs the qesta binary on damaged, oversized and oddly written input files, one table row per
 * case. A row's setUp writes its files into a fresh directory, the test runs the program there,
 * and the outcome is held against the row's Expected. A refused input must give status 1, one line
 * on standard error and no tree file. An accepted input must give the same tree file as a plain
 * run made on the spot, apart from the taxon names the row lists. In both outcomes no .part file
 * may remain.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "test_util.hpp"

using qesta::test::fileExists;
using qesta::test::readFile;
using qesta::test::runQesta;
using qesta::test::RunResult;
using qesta::test::TempDir;
using qesta::test::writeFile;

namespace {

// The blank before each number lets a case replace " 1 A" or " 5 E" without touching other text.
// The closing semicolon is left to treeFile.
const std::string five_taxa = "    1 A,\n    2 B,\n    3 C,\n    4 D,\n    5 E";
// Two of the three trees group 3, 4 and 5 together and all three group 4 and 5, so the majority
// rule tree is not a star.
const std::string five_trees =
    "  tree t1 = (1,2,(3,(4,5)));\n  tree t2 = (1,2,(3,(4,5)));\n  tree t3 = (1,3,(2,(4,5)));\n";

// Either part can be swapped while the other stays sound, so that a case has a single oddity. The
// translate argument must come without its semicolon, which is added here.
std::string treeFile(const std::string& translate = five_taxa, const std::string& trees = five_trees) {
    return "#NEXUS\nbegin trees;\n  translate\n" + translate + ";\n" + trees + "end;\n";
}

// The trees of five_trees in a Newick file, named.
const std::string newick_trees = "(A,B,(C,(D,E)));\n(A,B,(C,(D,E)));\n(A,C,(B,(D,E)));\n";

// The search resumes after the inserted text, so a replacement may contain what it replaces: "\n"
// to "\r\n" ends after one pass. An empty from must not be passed, as it is found at every
// position.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

// For n = 3 this gives "1 T1,\n2 T2,\n3 T3": commas only between entries and no semicolon, as
// treeFile expects.
std::string translateOf(unsigned n) {
    std::string text;
    for (unsigned i = 1; i <= n; ++i)
        text += (i > 1 ? ",\n" : "") + std::to_string(i) + " T" + std::to_string(i);
    return text;
}

// What a case leaves behind: a message and status 1, or a tree file like the plain run's.
struct Expected {
    // An empty err also selects which branch of the test runs, so a refused case must give some
    // text here.
    std::string err;                                         // start of the one line on standard error; empty: success
    std::string tree_file;                                   // the tree file a successful run writes
    // The pairs are written with their quotes, 'A' rather than A, so that a letter elsewhere in
    // the tree file is left alone.
    std::vector<std::pair<std::string, std::string>> names;  // taxon names replacing A.. in the plain tree file
};

struct HostileCase {
    const char* what;
    std::function<void(const TempDir&)> setUp;  // writes the input files into the run directory
    // Without " -o " in it, the test appends " -o out". A case with its own prefix must put a
    // blank before -o to be recognised.
    std::string args;
    Expected expected;
};

void put(const TempDir& dir, const std::string& name, const std::string& text) { writeFile(dir.file(name), text); }

// Both names follow from the prefix out. A run on one file with -t is compared by the first, a run
// on a list with -l by the second.
const std::string majrule = "out-majrule.tre";
const std::string merged = "out-merged.tre";

const HostileCase cases[] = {
    {"NUL byte in a taxon name",
     [](const TempDir& d) { put(d, "a.t", treeFile(replaceAll(five_taxa, "B", std::string("B\0x", 3)))); },
     "-t a.t",
     {"File a.t holds a NUL byte: it is not a text file", "", {}}},
    {"NUL byte in a list file name",
     [](const TempDir& d) {
         put(d, "a.t", treeFile());
         // The explicit length 9 keeps the bytes after the NUL, up to the second a.t. Built from
         // the bare literal, the string would stop at the NUL and the list would be sound.
         put(d, "list", std::string("a.t\0b a.t\n", 9));
     },
     "-l list",
     {"File list holds a NUL byte: it is not a text file", "", {}}},
    {"cut off in the first tree statement",
     [](const TempDir& d) { put(d, "a.t", treeFile().substr(0, treeFile().find("(3,"))); },
     "-t a.t",
     {"Tree file a.t ends inside a tree description: a ';', a closing quote or a closing bracket is missing", "", {}}},
    {"cut off in the last tree statement, as a sampler's file may be",
     [](const TempDir& d) { put(d, "a.t", treeFile().substr(0, treeFile().rfind("(3,"))); },
     "-t a.t",
     {"Tree file a.t ends inside a tree description: a ';', a closing quote or a closing bracket is missing", "", {}}},
    {"cut off in the translate block",
     [](const TempDir& d) { put(d, "a.t", treeFile().substr(0, treeFile().find("4 D"))); },
     "-t a.t",
     {"regex failed to find translate statement in tree file", "", {}}},
    {"200,000 levels of parentheses",
     [](const TempDir& d) {
         // The added brackets balance, so depth is what is tried here and not a missing bracket.
         put(d, "a.t",
             treeFile(five_taxa,
                      "  tree t = " + std::string(200000, '(') + "1,2,(3,(4,5))" + std::string(200000, ')') + ";\n"));
     },
     "-t a.t",
     {"ERROR: malformed tree description", "", {}}},
    {"50 MB line",
     [](const TempDir& d) {
         // Line ends become blanks first, which puts the whole file on one line. The bracketed
         // comment of 50 << 20 = 52,428,800 characters then goes in front of the second tree and
         // must not change the result.
         put(d, "a.t",
             replaceAll(replaceAll(treeFile(), "\n", " "), "t2 = ", "t2 = [" + std::string(50 << 20, 'x') + "] "));
     },
     "-t a.t",
     {"", majrule, {}}},
    {"translate block of 100,000 taxa",
     [](const TempDir& d) { put(d, "a.t", treeFile(translateOf(100000))); },
     "-t a.t",
     {"ERROR: A tree description in file a.t has 5 taxa, but the tree files define 100000", "", {}}},
    {"taxon numbers with leading zeros",
     [](const TempDir& d) {
         // The padding differs between the two places, 001 in the translate block and 01 in the
         // trees, so the match has to be by value and not by text.
         put(d, "a.t", treeFile(replaceAll(five_taxa, " 1 A", " 001 A"), replaceAll(five_trees, "(1,", "(01,")));
     },
     "-t a.t",
     {"", majrule, {}}},
    {"taxon number past 64 bits in a tree",
     [](const TempDir& d) { put(d, "a.t", treeFile(five_taxa, "  tree t = (1,2,(3,(4,99999999999999999999)));\n")); },
     "-t a.t",
     {"Tree description in file a.t uses taxon number 99999999999999999999", "", {}}},
    {"largest taxon number",
     [](const TempDir& d) {
         // 4294967295 is the largest 32-bit unsigned value. It replaces 5 in the trees as well, so
         // block and trees agree and only the numbering from 1 to 5 is broken.
         put(d, "a.t",
             treeFile(replaceAll(five_taxa, " 5 E", " 4294967295 E"), replaceAll(five_trees, "5)", "4294967295)")));
     },
     "-t a.t",
     {"ERROR: The first tree file's translate statement must number its 5 taxa from 1 to 5", "", {}}},
    {"CRLF line ends",
     [](const TempDir& d) { put(d, "a.t", replaceAll(treeFile(), "\n", "\r\n")); },
     "-t a.t",
     {"", majrule, {}}},
    {"lone CR line ends",
     [](const TempDir& d) { put(d, "a.t", replaceAll(treeFile(), "\n", "\r")); },
     "-t a.t",
     {"", majrule, {}}},
    {"UTF-8 taxon names",
     [](const TempDir& d) {
         put(d, "a.t",
             treeFile(replaceAll(replaceAll(five_taxa, "1 A", "1 \xc3\x86r\xc3\xb8"), "2 B", "2 \xe6\x9d\xb1")));
     },
     "-t a.t",
     {"", majrule, {{"'A'", "'\xc3\x86r\xc3\xb8'"}, {"'B'", "'\xe6\x9d\xb1'"}}}},
    {"names with quotes and blanks",
     [](const TempDir& d) {
         // One name comes already quoted and must not be quoted twice. The other has a bare quote
         // inside, which the expected file keeps single.
         put(d, "a.t", treeFile(replaceAll(replaceAll(five_taxa, "1 A", "1 'Homo sapiens'"), "2 B", "2 O'Brien")));
     },
     "-t a.t",
     {"", majrule, {{"'A'", "'Homo sapiens'"}, {"'B'", "'O'Brien'"}}}},
    {"Newick file cut off in its last tree",
     [](const TempDir& d) { put(d, "a.nwk", newick_trees.substr(0, newick_trees.size() - 5)); },
     "-t a.nwk",
     {"Tree file a.nwk ends inside a tree description: a ';', a closing quote or a closing bracket is missing",
      "",
      {}}},
    {"Newick tree of 200,000 levels of parentheses",
     [](const TempDir& d) {
         put(d, "a.nwk", std::string(200000, '(') + "A,B,(C,(D,E))" + std::string(200000, ')') + ";");
     },
     "-t a.nwk",
     {"ERROR: malformed tree description", "", {}}},
    {"Newick names with blanks, quotes and UTF-8, and a 50 MB comment",
     [](const TempDir& d) {
         // E stands in each of the three trees, so the file holds three such comments, over 150 MB
         // in all. The doubled quote in 'O''Brien' is expected back doubled.
         put(d, "a.nwk",
             replaceAll(replaceAll(replaceAll(newick_trees, "A", "'Homo sapiens'"), "B", "'O''Brien'"), "E",
                        "\xc3\x86r\xc3\xb8[" + std::string(50 << 20, 'x') + "]"));
     },
     "-t a.nwk",
     {"", majrule, {{"'A'", "'Homo sapiens'"}, {"'B'", "'O''Brien'"}, {"'E'", "'\xc3\x86r\xc3\xb8'"}}}},
    {"Newick tree naming taxa and numbering them",
     [](const TempDir& d) { put(d, "a.nwk", replaceAll(newick_trees, "C", "3")); },
     "-t a.nwk",
     {"A tree description in file a.nwk mixes taxon numbers and names", "", {}}},
    {"subset of a missing file",
     [](const TempDir& d) {
         put(d, "a.t", treeFile());
         // The plus sign joins files into one list entry. Only its second file is absent, and the
         // message must name that one.
         put(d, "list", "a.t a.t+b.t");
     },
     "-l list",
     {"Could not read file b.t", "", {}}},
    {"subset entry with an empty name",
     [](const TempDir& d) {
         put(d, "a.t", treeFile());
         put(d, "list", "a.t a.t+");
     },
     "-l list",
     {"List entry a.t+ names an empty file", "", {}}},
    {"every tree of every listed file skipped",
     [](const TempDir& d) {
         put(d, "a.t", treeFile());
         // Each listing of a.t holds three trees and -s 3 skips three, so nothing is left to
         // count.
         put(d, "list", "a.t a.t");
     },
     "-l list -s 3",
     {"Quitting because no trees were found to process.", "", {}}},
    {"list naming a directory",
     [](const TempDir& d) {
         put(d, "a.t", treeFile());
         std::filesystem::create_directory(d.file("sub"));
         put(d, "list", "a.t sub");
     },
     "-l list",
     {"Could not read file sub", "", {}}},
    {"the same file twice",
     [](const TempDir& d) {
         put(d, "a.t", treeFile());
         // The expected file comes from a list of two separate copies, so a file listed twice must
         // count twice.
         put(d, "list", "a.t a.t");
     },
     "-l list",
     {"", merged, {}}},
    {"dangling link",
     [](const TempDir& d) { std::filesystem::create_symlink(d.file("gone.t"), d.file("a.t")); },
     "-t a.t",
     {"Could not read file a.t", "", {}}},
    {"named pipe",
     [](const TempDir& d) { ASSERT_EQ(mkfifo(d.file("a.t").c_str(), 0600), 0); },
     "-t a.t",
     {"Could not read file a.t", "", {}}},
    {"prefix in a missing directory",
     [](const TempDir& d) { put(d, "a.t", treeFile()); },
     "-t a.t -o nodir/out",
     {"Could not write file nodir/out.txt", "", {}}},
    {"prefix under a plain file",
     [](const TempDir& d) {
         put(d, "a.t", treeFile());
         put(d, "file", "x");
     },
     "-t a.t -o file/out",
     {"Could not write file file/out.txt", "", {}}},
};

// The tree file of the plain five-taxon run (majrule), or of its list run over two copies (merged).
std::string plainTreeFile(const std::string& name) {
    // A directory of its own keeps this run away from the files of the case being checked.
    TempDir dir;
    put(dir, "a.t", treeFile());
    put(dir, "b.t", treeFile());
    put(dir, "list", "a.t b.t");
    RunResult r = runQesta(dir.path(), name == merged ? "-l list -o out" : "-t a.t -o out");
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // a string.
    EXPECT_EQ(r.status, 0) << r.err;
    return readFile(dir.file(name));
}

bool holdsPartialFile(const std::string& dir) {
    // The search goes into subdirectories too, as some cases create one or point the prefix at
    // one.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.path().extension() == ".part")
            return true;
    return false;
}

}  // namespace

TEST(HostileInput, EachEndsWithAMessageOrTheCorrectResult) {
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.setUp(dir);
        // The search for " -o " keeps a case's own prefix from being followed by a second one.
        RunResult r = runQesta(dir.path(), c.args + (c.args.find(" -o ") == std::string::npos ? " -o out" : ""));
        EXPECT_FALSE(holdsPartialFile(dir.path()));
        if (c.expected.err.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            std::string expected = plainTreeFile(c.expected.tree_file);
            // The replacements run one after another on the same text, so a later pair also sees
            // what an earlier one put in.
            for (const auto& [from, to] : c.expected.names)
                expected = replaceAll(expected, from, to);
            EXPECT_EQ(readFile(dir.file(c.expected.tree_file)), expected);
            continue;
        }
        EXPECT_EQ(r.status, 1);
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(r.err.rfind(c.expected.err, 0), 0u) << r.err;
        // The first line end must be the last character. On empty text both sides would wrap to
        // the same value, but the prefix check above has failed by then.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
        EXPECT_EQ(r.out.find("Required"), std::string::npos);
        // Both names are checked whatever the mode, so a refused run may not leave either tree
        // file.
        for (const std::string& tree : {majrule, merged})
            EXPECT_FALSE(fileExists(dir.file(tree)));
    }
}
