/*
 * Runs qesta on faulty tree and list files and checks that each fault ends the run with status 1,
 * its own message and a report cut off at the right point. Every row of the table holds the files
 * to create, the options and the expected texts. The test writes the files to a fresh directory,
 * then builds both the command line and the expected header from the same row, so those two
 * helpers must agree. The shared strings stand above the table because globals within a source
 * file are initialised in order of definition.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_util.hpp"

using qesta::test::fileExists;
using qesta::test::readFile;
using qesta::test::runQesta;
using qesta::test::TempDir;
using qesta::test::writeFile;

namespace {

// The translate text comes without its closing semicolon, which is added here; each tree statement
// brings its own.
std::string treeFile(const std::string& translate, const std::string& trees = "  tree t = (1,2,3);\n") {
    return "#NEXUS\nbegin trees;\n  translate\n" + translate + ";\n" + trees + "end;\n";
}

// Ends without a comma, so that a row can append ",\n    4 D" to define a fourth taxon.
const std::string abc = "    1 A,\n    2 B,\n    3 C";
// Holds two trees, the number that read_a and the row skipping every statement count on.
const std::string good = treeFile(abc, "  tree one = [&U] (1,2,3);\n  tree two = [&U] (2,1,3);\n");

// An empty treefile or listfile means that the option is not given; each row fills exactly one of
// them.
struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string treefile;
    std::string listfile;
    unsigned skip;
    std::string message;
    std::string report_after_header;  // what the run wrote to the report before it stopped
};

// Empty names and a skip of 0 are left out, so the program falls back on its defaults, which
// reportHeader then expects to see printed.
std::string commandLine(const Case& c) {
    std::string args = "--outfile out";
    if (!c.treefile.empty())
        args += " --treefile " + c.treefile;
    if (!c.listfile.empty())
        args += " --listfile " + c.listfile;
    if (c.skip != 0)
        args += " --skip " + std::to_string(c.skip);
    return args;
}

// Apart from the out prefix set by commandLine, the fixed values are the program's defaults.
std::string reportHeader(const Case& c) {
    return "Qesta 1.0.0\n\nOptions specified:\n   --treefile: " + c.treefile + "\n   --listfile: " + c.listfile +
           "\n       --skip: " + std::to_string(c.skip) +
           "\n     --rooted: false\n    --details: false\n   --outgroup: 1\n    --outfile: out\n      --mapto: \n"
           "--maptorooted: false\n\n";
}

const std::string not_nexus = "Qesta currently requires tree files to be in NEXUS format.";
const std::string one_name = "use --treefile (not --listfile) if there is only one tree file to process";
// In the two-file rows a.tre is read and reported before b.tre is refused, so this line stays in
// the report.
const std::string read_a = "Read 2 trees from tree file a.tre\n";

// The "odd capitals" row swaps the 6 characters of "#NEXUS" for another spelling and keeps the
// rest. The number 4294967296 is 2^32, one more than 32 bits can hold.
const Case cases[] = {
    {"missing tree file", {}, "a.tre", "", 0, "Could not read file a.tre", ""},
    {"empty tree file", {{"a.tre", ""}}, "a.tre", "", 0, "File specified (a.tre) is empty", ""},
    {"blank before the token", {{"a.tre", " " + good}}, "a.tre", "", 0, not_nexus, ""},
    {"byte-order mark", {{"a.tre", "\xef\xbb\xbf" + good}}, "a.tre", "", 0, not_nexus, ""},
    {"odd capitals", {{"a.tre", "#NEXus" + good.substr(6)}}, "a.tre", "", 0, not_nexus, ""},
    {"no translate statement",
     {{"a.tre", "#NEXUS\nbegin trees;\n  tree t = (1,2,3);\nend;\n"}},
     "a.tre",
     "",
     0,
     "regex failed to find translate statement in tree file",
     ""},
    {"taxon number past 32 bits",
     {{"a.tre", treeFile("    4294967296 A,\n    2 B,\n    3 C")}},
     "a.tre",
     "",
     0,
     "Could not interpret taxon index in translate statement as a number",
     ""},
    {"one number, two names",
     {{"a.tre", treeFile("    1 A,\n    2 B,\n    2 C")}},
     "a.tre",
     "",
     0,
     "Taxon name (C) does not match name already associated (B) with taxon 2",
     ""},
    {"second file with a fourth taxon",
     {{"list", "a.tre b.tre"}, {"a.tre", good}, {"b.tre", treeFile(abc + ",\n    4 D")}},
     "",
     "list",
     0,
     "Qesta requires taxa to be the same for all tree files processed.",
     read_a},
    {"second file naming D for C",
     {{"list", "a.tre\nb.tre\n"}, {"a.tre", good}, {"b.tre", treeFile("    1 A,\n    2 B,\n    3 D")}},
     "",
     "list",
     0,
     "Taxon name (D) does not match any name stored for tree files read previously",
     read_a},
    {"tree statement without =",
     {{"a.tre", treeFile(abc, "  tree t (1,2,3);\n")}},
     "a.tre",
     "",
     0,
     "regex failed to find = separating tree name from tree description in tree definition",
     ""},
    {"taxon number the translate statement lacks",
     {{"a.tre", treeFile(abc, "  tree t = (1,2,4);\n")}},
     "a.tre",
     "",
     0,
     "Tree description in file a.tre uses taxon number 4, which its translate statement does not define",
     ""},
    {"trees without a translated taxon",
     {{"a.tre", treeFile(abc + ",\n    4 D", "  tree t = [&U] (1,2,3);\n")}},
     "a.tre",
     "",
     0,
     "ERROR: A tree description in file a.tre has 3 taxa, but the tree files define 4",
     ""},
    {"list naming one file", {{"list", "a.tre\n"}, {"a.tre", good}}, "", "list", 0, one_name, ""},
    {"list of blanks", {{"list", " \n\t\n"}}, "", "list", 0, one_name, ""},
    {"empty list", {{"list", ""}}, "", "list", 0, "File specified (list) is empty", ""},
    {"every statement skipped",
     {{"a.tre", good}},
     "a.tre",
     "",
     2,
     "Quitting because no trees were found to process.",
     "Read 0 trees from tree file a.tre\n"},
};

}  // namespace

TEST(BadInput, EachStopsWithItsMessageAndAPartialReport) {
    for (const Case& c : cases) {
        TempDir dir;
        for (const auto& [name, content] : c.files)
            writeFile(dir.file(name), content);
        qesta::test::RunResult result = runQesta(dir.path(), commandLine(c));
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, c.message + "\n") << c.what;
        // Compares the whole report, so a line written after the fault would fail as surely as a
        // missing one.
        EXPECT_EQ(readFile(dir.file("out.txt")), reportHeader(c) + c.report_after_header) << c.what;
        EXPECT_NE(result.out.find(c.report_after_header), std::string::npos) << c.what;
        for (const char* never : {"out-majrule.tre", "out-merged.tre", "out-details.txt"})
            EXPECT_FALSE(fileExists(dir.file(never))) << c.what << ": " << never;
    }
}
