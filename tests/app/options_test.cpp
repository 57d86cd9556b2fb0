// Command line and qesta.conf, end to end through the binary.

#include <string>

#include <gtest/gtest.h>

#include "test_util.hpp"

namespace qesta::test {
namespace {

// Comes first on standard output when a case has no qesta.conf; the output cases that write one,
// even with a single setting, expect no such line.
const std::string kNote = "Note: configuration file (qesta.conf) not found\n";

// Compared character by character, so the column widths and the spaces before some of the line
// breaks belong to the expected text. The cases that print it add one more line break after it.
const std::string kListing =
    "Allowed options:\n"
    "  -h [ --help ]         produce help message\n"
    "  -v [ --version ]      show program version\n"
    "  -r [ --rooted ]       expect trees to be rooted (leave out this option to \n"
    "                        assume unrooted)\n"
    "  -d [ --details ]      save information content details for each clade (can \n"
    "                        generate a lot of output)\n"
    "  -s [ --skip ] arg     number of tree descriptions to skip at beginning of \n"
    "                        each tree file, or a percentage of its tree \n"
    "                        descriptions (25%: the first quarter; from 0% to below \n"
    "                        100%)\n"
    "  -t [ --treefile ] arg name of tree file in NEXUS or Newick format, plain or \n"
    "                        gzipped (used to generate a majority-rule consensus \n"
    "                        tree)\n"
    "  -l [ --listfile ] arg name of file listing whitespace-separated, NEXUS- or \n"
    "                        Newick-formatted tree file names to be processed (plain\n"
    "                        or gzipped files; names joined by '+' form one subset)\n"
    "  -o [ --outfile ] arg  file name prefix of output file to create (.txt \n"
    "                        extension will be added)\n"
    "  -g [ --outgroup ] arg number of taxon to use as the outgroup (where first \n"
    "                        taxon listed in treefile translate statement is 1), or \n"
    "                        its name\n"
    "  -m [ --mapto ] arg    information estimates will be mapped onto this tree in \n"
    "                        addition to the merged consensus tree\n"
    "  -e [ --maptorooted ]  mapto tree file contains rooted trees (leave out this \n"
    "                        option to assume unrooted)\n"
    "  --ccdtree             save the tree of highest conditional clade probability \n"
    "                        of the merged sample and of each tree file\n"
    "  -j [ --threads ] arg  number of threads to count trees with (default: every \n"
    "                        core this process may use)\n"
    "  --table               save every clade's figures, merged and per tree file, \n"
    "                        as a tab-separated table (PREFIX-clades.tsv)\n"
    "  --html                save a page of figures (PREFIX.html) and each figure as\n"
    "                        an SVG file\n";

// Has to stay above kDefaultEcho, which copies it while being initialised: objects at namespace
// scope in one file are initialised in the order they are defined.
const std::string kNoMapto =
    "Information will be mapped only to the merged consensus tree because no --mapto tree file was specified\n";

// Echo of "-t a.tre" with every other setting at its default.
const std::string kDefaultEcho =
    "Trees will be read from file a.tre\n"
    "Majority-rule consensus will be constructed from these trees\n"
    "Output will be stored in file output-qesta\n"
    "Only summary information will be saved\n" +
    kNoMapto +
    "Trees assumed to be unrooted\n"
    "Outgroup for polarizing splits will be taxon number 1\n"
    "No trees will be skipped\n";

// The fields are unpacked by position in the tests, as [r, report_written], so their order
// matters.
struct ConfRun {
    RunResult result;
    // Tells only of a report under the default prefix, so a case that checks it must not set
    // --outfile.
    bool report_written;
};

// Takes text by value, so the shared constant passed in stays whole. The line must occur in it:
// find would otherwise give npos, and erase throws std::out_of_range for that. Only the first
// occurrence goes, and line should end in its own line break so that no blank line is left.
std::string withoutLine(std::string text, const std::string& line) { return text.erase(text.find(line), line.size()); }

// Runs qesta in a fresh directory holding only the given qesta.conf (none when conf is null).
// The tree and list files named do not exist, so a run that gets past the options stops at once.
ConfRun runWithConf(const char* conf, const std::string& args) {
    // One directory for each run, so neither a qesta.conf nor a report of an earlier case can
    // change the outcome of a later one.
    TempDir dir;
    // Null and an empty text are different cases: only null skips the writing, which is what
    // brings out the note about the file not being found.
    if (conf)
        writeFile(dir.file("qesta.conf"), conf);
    RunResult result = runQesta(dir.path(), args);
    // The report is looked for here, while dir is still in scope, because the caller is given no
    // path to look in.
    return {result, fileExists(dir.file("output-qesta.txt"))};
}

// Shared by the two tests that compare standard output as a whole. out is a std::string because
// its values are joined from the constants above, while conf stays a plain pointer so that it can
// be null.
struct OutputCase {
    const char* conf;  // qesta.conf content, or null for none
    const char* args;
    std::string out;  // the whole of standard output
};

// Settings from the command line and qesta.conf, echoed before the analysis starts;
// the analysis then fails on the missing input file.
TEST(Options, EchoesTheSettledChoices) {
    // Expected texts that differ little from the default are cut from kDefaultEcho: up to "Output"
    // keeps its first two lines, up to "No trees" all but its last. Rooted runs expect no outgroup
    // line, even with -g 4. A skip of 1 is echoed as "The first tree", 2 as "The first 2 trees",
    // and 12.50% keeps its final zero. In the last case outgroup = 0 stands under [unused]; read
    // as the real outgroup it would stop the run, yet the echo still says taxon number 1.
    const OutputCase cases[] = {
        {nullptr, "-t a.tre", kNote + kDefaultEcho},
        {nullptr, "--listfile genes.txt --skip 1 --outgroup 3 --outfile out",
         kNote +
             "Trees will be read from tree files specified in file genes.txt\n"
             "Majority-rule consensus will be constructed from the merged tree set\n"
             "Output will be stored in file out\n"
             "Only summary information will be saved\n" +
             kNoMapto +
             "Trees assumed to be unrooted\n"
             "Outgroup for polarizing splits will be taxon number 3\n"
             "The first tree will be skipped\n"},
        {nullptr, "-l genes.txt -t a.tre -d -m sp.tre -r -e -s 2 -g 4",
         kNote + "Trees will be read from tree files specified in file genes.txt\n"
                 "Majority-rule consensus will be constructed from trees in the file a.tre\n"
                 "Output will be stored in file output-qesta\n"
                 "Detailed information about all clades will be saved\n"
                 "Information will be mapped to sp.tre in addition to the merged consensus tree\n"
                 "Trees assumed to be rooted\n"
                 "The first 2 trees will be skipped\n"},
        {"html = true\n", "-t a.tre --table -o out",
         kDefaultEcho.substr(0, kDefaultEcho.find("Output")) +
             "Output will be stored in file out\n"
             "Only summary information will be saved\n"
             "A table of clades will be saved in out-clades.tsv\n"
             "A page of figures will be saved in out.html\n" +
             kNoMapto +
             "Trees assumed to be unrooted\n"
             "Outgroup for polarizing splits will be taxon number 1\n"
             "No trees will be skipped\n"},
        // Abbreviated long names, values joined with "=" or to the short letter.
        {nullptr, "--tree=a.tre --det -s250",
         kNote +
             "Trees will be read from file a.tre\n"
             "Majority-rule consensus will be constructed from these trees\n"
             "Output will be stored in file output-qesta\n"
             "Detailed information about all clades will be saved\n" +
             kNoMapto +
             "Trees assumed to be unrooted\n"
             "Outgroup for polarizing splits will be taxon number 1\n"
             "The first 250 trees will be skipped\n"},
        // An outgroup's name: its number is echoed once the first tree file is read.
        {nullptr, "-t a.tre -g 'Homo sapiens'",
         kNote + withoutLine(kDefaultEcho, "Outgroup for polarizing splits will be taxon number 1\n")},
        // Settings from qesta.conf; the command line wins.
        {"treefile = b.tre\n", "-t a.tre", kDefaultEcho},
        {"# settings\n\noutgroup = 3   # the outgroup\ntreefile=a.tre\n", "",
         "Trees will be read from file a.tre\n"
         "Majority-rule consensus will be constructed from these trees\n"
         "Output will be stored in file output-qesta\n"
         "Only summary information will be saved\n" +
             kNoMapto +
             "Trees assumed to be unrooted\n"
             "Outgroup for polarizing splits will be taxon number 3\n"
             "No trees will be skipped\n"},
        // A switch left off on the command line is set by the file; a value given on both comes from the command line.
        {"rooted = true\ndetails = yes\nskip = 7\noutfile = conf\n", "-t a.tre -s 1",
         "Trees will be read from file a.tre\n"
         "Majority-rule consensus will be constructed from these trees\n"
         "Output will be stored in file conf\n"
         "Detailed information about all clades will be saved\n" +
             kNoMapto +
             "Trees assumed to be rooted\n"
             "The first tree will be skipped\n"},
        // A percentage of each file's trees, from either place.
        {nullptr, "-t a.tre --skip 25%",
         kNote + kDefaultEcho.substr(0, kDefaultEcho.rfind("No trees")) +
             "The first 25% of the trees of each file will be skipped\n"},
        {"skip = 12.50%\n", "-t a.tre",
         kDefaultEcho.substr(0, kDefaultEcho.rfind("No trees")) +
             "The first 12.50% of the trees of each file will be skipped\n"},
        // Unrecognised entries are warned about, except those named unused.something.
        {"unused.skip = 5\nskp = 5\ntreefile = a.tre\nOutgroup = 2\n[unused]\noutgroup = 0\n", "",
         "Warning: unrecognized option \"skp=5\" (\"skp\" misspelled?)\n"
         "Warning: unrecognized option \"Outgroup=2\" (\"Outgroup\" misspelled?)\n" +
             kDefaultEcho},
    };
    for (const auto& c : cases) {
        // The configuration is named too, since several cases share the arguments "-t a.tre". Null
        // is replaced first because it cannot be appended to a std::string.
        SCOPED_TRACE(std::string(c.args) + " / " + (c.conf ? c.conf : "no qesta.conf"));
        RunResult r = runWithConf(c.conf, c.args).result;
        // Compares the whole output, so a line too many or out of order fails as well as a missing
        // one.
        EXPECT_EQ(r.out, c.out);
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // exactly when the message begins this way. The rest is left open, as the file that fails
        // differs between cases.
        EXPECT_EQ(r.err.rfind("Could not read file ", 0), 0u) << r.err;
        // Help and refused options also end with status 1, so it is the message checked above that
        // shows the run got as far as reading its input.
        EXPECT_EQ(r.status, 1);
    }
}

// Help, version, outgroup 0 and no input file: output on standard output, status 1, no analysis.
TEST(Options, StopsBeforeTheAnalysis) {
    // Expected with --rooted as well, although a rooted run does not echo its outgroup: the number
    // is checked either way.
    const std::string outgroup_message =
        "Outgroup taxon must be an integer greater than 0 and less than or equal to the number of taxa\n";
    // The reason comes first, then the same listing and blank line that --help prints.
    const std::string no_input =
        "Must specify either --treefile or --listfile (or both) on command line or in config file\n" + kListing + "\n";
    // The second case has settings from both places but no input file, which still counts as none
    // given. Help wins over both a tree file and --version when they come together, and the note
    // about qesta.conf precedes even the help and version texts.
    const OutputCase cases[] = {
        {nullptr, "", kNote + no_input},
        {"skip = 2\n", "-r -g 2", no_input},
        {nullptr, "--help", kNote + kListing + "\n"},
        {nullptr, "-t a.tre -h -v", kNote + kListing + "\n"},
        {nullptr, "--version", kNote + "This is qesta version 1.0.0\n"},
        {nullptr, "-t a.tre -r -g 0", kNote + outgroup_message},
        {"outgroup = 0\n", "-t a.tre -r", outgroup_message},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto [r, report_written] = runWithConf(c.conf, c.args);
        EXPECT_EQ(r.out, c.out);
        // The tree file named in some cases does not exist, and trying to read it would give a
        // "Could not read file" message; an empty standard error therefore shows that the run
        // stopped before that.
        EXPECT_EQ(r.err, "");
        // Holds for --help and --version too, which end with 1 here and not with the customary 0.
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(report_written);
    }
}

// Every other parser error: one line on standard error naming the option, status 1, nothing analysed.
TEST(Options, RefusesMalformedOptions) {
    // Unlike OutputCase this holds the whole of standard error; the messages are plain literals,
    // so pointers are enough.
    struct ErrorCase {
        const char* conf;
        const char* args;
        const char* err;
    };
    // Numbers are refused at their limits: 4294967296 is 2^32, one more than 32 unsigned bits
    // hold, and 100% would leave no trees. A fraction needs its percent sign, so 0.25 fails where
    // 12.50% passes. Repeating an option fails even with the same value, as in -s 1 -s 1. Errors
    // in qesta.conf count even when the command line sets the same option: skip = x fails despite
    // -s 3. Those messages begin with the file's name and give the option without dashes.
    const ErrorCase cases[] = {
        {nullptr, "-t a.tre --foo", "Error: you specified an option that is unrecognized: --foo\n"},
        {nullptr, "-x -t a.tre", "Error: you specified an option that is unrecognized: -x\n"},
        {nullptr, "-t a.tre --skip -1", "Error: the argument ('-1') for option '--skip' is invalid\n"},
        {nullptr, "-t a.tre --outgroup=+2", "Error: the argument ('+2') for option '--outgroup' is invalid\n"},
        {nullptr, "-t a.tre --outgroup=4294967296",
         "Error: the argument ('4294967296') for option '--outgroup' is invalid\n"},
        {nullptr, "-t a.tre -s 2x", "Error: the argument ('2x') for option '--skip' is invalid\n"},
        {nullptr, "-t a.tre --threads 0",
         "Error: the argument ('0') for option '--threads' is invalid: one thread at least\n"},
        {nullptr, "-t a.tre -j two", "Error: the argument ('two') for option '--threads' is invalid\n"},
        {nullptr, "-t a.tre -s 100%", "Error: the argument ('100%') for option '--skip' is invalid\n"},
        {nullptr, "-t a.tre -s 2.5.1%", "Error: the argument ('2.5.1%') for option '--skip' is invalid\n"},
        {"skip = 0.25\n", "-t a.tre", "Error: qesta.conf: the argument ('0.25') for option 'skip' is invalid\n"},
        {nullptr, "-t a.tre -s 1 -s 1", "Error: option '--skip' cannot be specified more than once\n"},
        {nullptr, "-r -t a.tre -r", "Error: option '--rooted' cannot be specified more than once\n"},
        {nullptr, "-t", "Error: the required argument for option '--treefile' is missing\n"},
        {nullptr, "--out x -t a.tre", "Error: option '--out' is ambiguous and matches '--outfile', and '--outgroup'\n"},
        {nullptr, "-t a.tre b.tre", "Error: unexpected argument 'b.tre' (a value must follow its option)\n"},
        {"skip = -1\n", "-t a.tre", "Error: qesta.conf: the argument ('-1') for option 'skip' is invalid\n"},
        {"skip = 1\nskip = 2\n", "-t a.tre -s 3",
         "Error: qesta.conf: option 'skip' cannot be specified more than once\n"},
        {"skip = x\n", "-t a.tre -s 3", "Error: qesta.conf: the argument ('x') for option 'skip' is invalid\n"},
        {"rooted = maybe\n", "-t a.tre",
         "Error: qesta.conf: the argument ('maybe') for option 'rooted' is invalid. Valid choices are 'on|off', "
         "'yes|no', '1|0' and 'true|false'\n"},
        {"treefile a.tre\n", "",
         "Error: qesta.conf: the options configuration file contains an invalid line 'treefile a.tre'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto [r, report_written] = runWithConf(c.conf, c.args);
        // An exact match, so a second message after the first would fail too.
        EXPECT_EQ(r.err, c.err);
        // Standard output is not compared whole, because it may or may not hold the note about
        // qesta.conf. This phrase begins the echo of the settings, so its absence shows that the
        // options were refused before the echo.
        EXPECT_EQ(r.out.find("Trees will be read"), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 1);
        // Can be checked because the cases here leave the output prefix alone; the one with --out
        // is refused as ambiguous before it could set any.
        EXPECT_FALSE(report_written);
    }
}

}  // namespace
}  // namespace qesta::test
