// The analysis driver: report framing, closing lines, timing, exit statuses, output files.

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/analysis.hpp"
#include "test_util.hpp"

namespace qesta::test {
namespace {

// A directory holding the tree files of tests/data/driver and, when given, a list file.
class RunDir {
public:
    // Copies the fixtures into a fresh directory, so a test may link, replace or block files there
    // without touching the shared data. A null list leaves list.txt absent, which is not the same
    // as an empty list file.
    explicit RunDir(const char* list = nullptr) {
        for (const char* name : {"five.tre", "five-renumbered.tre", "five-rooted.tre", "polytomy.tre"})
            writeFile(_dir.file(name), readFile(dataFile(std::string("driver/") + name)));
        if (list)
            writeFile(_dir.file("list.txt"), list);
    }
    // File names in args are relative to this directory, which is why the expected messages carry
    // bare names such as missing.tre.
    RunResult run(const std::string& args) const { return runQesta(_dir.path(), args); }
    std::string file(const std::string& name) const { return _dir.file(name); }
    bool has(const std::string& name) const { return fileExists(_dir.file(name)); }

private:
    TempDir _dir;
};

// The report after its header (which ends with the --maptorooted line and a blank line).
std::string afterHeader(const std::string& report) {
    size_t line = report.find("\n--maptorooted: ");
    // A missing option line passes npos on, so both ways of having no header meet in the one check
    // below. The "<no header>" text keeps that case apart from a report that rightly ends after
    // its header, which gives "".
    size_t end = line == std::string::npos ? line : report.find("\n\n", line + 1);
    return end == std::string::npos ? "<no header>" : report.substr(end + 2);
}

// Standard output without its closing timing line; seconds receives the figure (-1 when the line is missing).
std::string withoutTiming(const std::string& out, double& seconds) {
    const std::string lead = "\nRequired ";
    const std::string tail = " total seconds\n";
    // Searches from the end, so an earlier line starting with the same word would not be taken for
    // the timing line.
    size_t at = out.rfind(lead);
    seconds = -1;
    // The size test comes before the compare because the sizes are unsigned: with output shorter
    // than the tail the subtraction would wrap round. Unless both lead and tail are found the text
    // comes back whole, with seconds at -1.
    if (at == std::string::npos || out.size() < tail.size() || out.compare(out.size() - tail.size(), tail.size(), tail))
        return out;
    // Cuts out what stands between lead and tail. For "x\nRequired 0.5 total seconds\n", 29
    // characters, at is 1, the lead has 10 and the tail 15, so the figure starts at 11 and has 29
    // - 15 - 1 - 10 = 3 characters: "0.5".
    std::string figure = out.substr(at + lead.size(), out.size() - tail.size() - at - lead.size());
    size_t used = 0;
    seconds = std::stod(figure, &used);
    // std::stod stops quietly at the first character it cannot use, so a figure such as "0.5x" is
    // caught only by comparing the characters used with the whole length.
    if (used != figure.size())
        seconds = -1;
    // The line break that opens the lead goes too. Text that still ends in "\n" after the cut
    // therefore had a blank line before the timing line, and the closing texts expected below rely
    // on that.
    return out.substr(0, at);
}

bool endsWith(const std::string& text, const std::string& end) {
    // The size test must come first: for a text shorter than end the unsigned subtraction would
    // wrap and compare would throw std::out_of_range.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(Driver, WritesTheReportHeaderFirst) {
    struct HeaderCase {
        const char* args;
        const char* report_name;
        const char* header;
    };
    // Both runs name an input that does not exist, so they stop right after the header and the
    // whole report can be compared with it. The first row sets most options; the second shows the
    // defaults, such as outgroup 1 and the output-qesta prefix.
    const HeaderCase cases[] = {
        {"-t missing.tre -s 2 -g 3 -d -m sp.tre -e -o out", "out.txt",
         "Qesta 1.0.0\n\n"
         "Options specified:\n"
         "   --treefile: missing.tre\n"
         "   --listfile: \n"
         "       --skip: 2\n"
         "     --rooted: false\n"
         "    --details: true\n"
         "   --outgroup: 3\n"
         "    --outfile: out\n"
         "      --mapto: sp.tre\n"
         "--maptorooted: true\n\n"},
        {"-l missing.txt -r", "output-qesta.txt",
         "Qesta 1.0.0\n\n"
         "Options specified:\n"
         "   --treefile: \n"
         "   --listfile: missing.txt\n"
         "       --skip: 0\n"
         "     --rooted: true\n"
         "    --details: false\n"
         "   --outgroup: 1\n"
         "    --outfile: output-qesta\n"
         "      --mapto: \n"
         "--maptorooted: false\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunDir dir;
        RunResult r = dir.run(c.args);
        EXPECT_EQ(readFile(dir.file(c.report_name)), c.header);
        // rfind with position 0 can match only at the start, so this is a prefix test; it stops at
        // "missing." to serve both the .tre and the .txt row.
        EXPECT_EQ(r.err.rfind("Could not read file missing.", 0), 0u) << r.err;
        EXPECT_EQ(r.status, 1);
    }
}

// An error ends the run with status 1; the report keeps the lines written before it, nothing more.
TEST(Driver, StopsOnInputErrorsKeepingWhatWasWritten) {
    struct StopCase {
        const char* list;
        const char* args;
        const char* err;
        const char* report_tail;
    };
    // The tail is the report text after the header. Only the row with -s 3 has one: five.tre holds
    // 3 trees, so skipping 3 leaves none, and the "Read 0 trees" line is already written when the
    // run gives up.
    const StopCase cases[] = {
        {nullptr, "-t missing.tre", "Could not read file missing.tre\n", ""},
        {"five.tre\n", "-l list.txt", "use --treefile (not --listfile) if there is only one tree file to process\n",
         ""},
        {" \n\t\n", "-l list.txt", "use --treefile (not --listfile) if there is only one tree file to process\n", ""},
        // Every file the run reads is checked before the first tree is read.
        {"five.tre missing.tre", "-l list.txt", "Could not read file missing.tre\n", ""},
        {"five.tre five-renumbered.tre", "-l list.txt -m missing.tre", "Could not read file missing.tre\n", ""},
        {"five.tre .", "-l list.txt -m five.tre", "Could not read file .\n", ""},
        {nullptr, "-t five.tre -s 3 -d", "Quitting because no trees were found to process.\n",
         "Read 0 trees from tree file five.tre\n"},
        {nullptr, "-t polytomy.tre", "ERROR: Expecting all input trees to be binary, but found a polytomy\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunDir dir(c.list);
        RunResult r = dir.run(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(afterHeader(readFile(dir.file("output-qesta.txt"))), c.report_tail);
        // Report lines are echoed on standard output. An empty tail is found at position 0, so
        // this check bears on the "Read 0 trees" row.
        EXPECT_NE(r.out.find(c.report_tail), std::string::npos) << r.out;
        // The timing line belongs to finished runs, so its absence shows that the run did not
        // carry on past the error.
        EXPECT_EQ(r.out.find("Required"), std::string::npos) << r.out;
        for (const char* name : {"output-qesta-details.txt", "output-qesta-majrule.tre", "output-qesta-merged.tre"})
            EXPECT_FALSE(dir.has(name)) << name;
    }
}

// Not reachable from the command line, which refuses outgroup 0 itself.
TEST(Driver, RunRefusesOutgroupZeroForUnrootedTrees) {
    TempDir dir;
    RunSettings settings;
    // This file is not created. Getting the outgroup message instead of "Could not read file"
    // shows that the outgroup is checked before the tree file is read.
    settings.treefile = dir.file("a.tre");
    settings.outfile_prefix = dir.file("out");
    settings.outgroup = 0;
    Qesta analysis(settings, "1.0.0");
    // Here the analysis runs inside the test process, so its standard error has to be captured by
    // GoogleTest. GetCapturedStderr ends the capture and must follow the run, or later messages
    // would be swallowed as well.
    testing::internal::CaptureStderr();
    int status = analysis.run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "outgroup taxon specified must be a number greater than zero unless trees are rooted "
              "(in which case outgroup specification is ignored)\n");
    EXPECT_EQ(status, 1);
    // An empty string, not "<no header>", means that the header was written in full before the
    // refusal.
    EXPECT_EQ(afterHeader(readFile(dir.file("out.txt"))), "");
}

// Output files that cannot be written: one line naming the file, status 1.
TEST(Driver, FailsOnUnwritableOutputFiles) {
    struct WriteCase {
        const char* list;
        const char* args;
        const char* blocked;  // made a directory so that the file cannot be written
        const char* err;
    };
    // The first row needs nothing blocked, since its folder nodir does not exist. Each other row
    // blocks one output and uses the options that make the run write it: -d for details, a list
    // for the merged tree, a list with -m for the mapped one, --table and --html for theirs.
    const WriteCase cases[] = {
        {nullptr, "-t five.tre -o nodir/out", nullptr, "Could not write file nodir/out.txt\n"},
        {nullptr, "-t five.tre -o out", "out.txt", "Could not write file out.txt\n"},
        {nullptr, "-t five.tre -o out -d", "out-details.txt", "Could not write file out-details.txt\n"},
        {nullptr, "-t five.tre -o out", "out-majrule.tre", "Could not write file out-majrule.tre\n"},
        {"five.tre five-renumbered.tre", "-l list.txt -o out", "out-merged.tre",
         "Could not write file out-merged.tre\n"},
        {"five.tre five-renumbered.tre", "-l list.txt -m five.tre -o out", "out-mapped.tre",
         "Could not write file out-mapped.tre\n"},
        {nullptr, "-t five.tre -o out --table", "out-clades.tsv", "Could not write file out-clades.tsv\n"},
        {nullptr, "-t five.tre -o out --html", "out.html", "Could not write file out.html\n"},
        {"five.tre five-renumbered.tre", "-l list.txt -m five.tre -o out --html", "out-mapped.svg",
         "Could not write file out-mapped.svg\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunDir dir(c.list);
        // A directory can be neither opened for writing nor replaced by renaming a file onto it,
        // even by root, so the failure does not depend on the user running the tests.
        if (c.blocked) {
            ASSERT_EQ(std::system(("mkdir '" + dir.file(c.blocked) + "'").c_str()), 0);
        }
        RunResult r = dir.run(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.find("Required"), std::string::npos) << r.out;
    }
}

// An output that names an input, however spelt, stops the run before anything is written.
TEST(Driver, NeverOverwritesAnInput) {
    struct ClashCase {
        const char* list;
        const char* args;
        const char* link;  // hard link made before the run: {existing, new name}
        const char* link_to;
        const char* err;
    };
    // Most rows reach the input through a hard link, which gives one file two names: comparing
    // paths as text would miss that five.tre and out-details.txt are the same file. The rows also
    // cover a path with "..", the temporary ".part" name, and the configuration file, which counts
    // as an input like the trees and the list. The message names the input as the user spelt it.
    const ClashCase cases[] = {
        {"five.tre five-renumbered.tre", "-l list.txt -o list", nullptr, nullptr,
         "Output file list.txt would overwrite the list file list.txt: choose another --outfile\n"},
        {nullptr, "-t out.txt -o out", "five.tre", "out.txt",
         "Output file out.txt would overwrite the tree file out.txt: choose another --outfile\n"},
        {nullptr, "-t five.tre -o out -d", "five.tre", "out-details.txt",
         "Output file out-details.txt would overwrite the tree file five.tre: choose another --outfile\n"},
        {"five.tre out-merged.tre", "-l list.txt -o out", "five-renumbered.tre", "out-merged.tre",
         "Output file out-merged.tre would overwrite the tree file out-merged.tre: choose another --outfile\n"},
        {"five.tre five-renumbered.tre", "-l list.txt -m ./sub/../out-mapped.tre -o out", "five.tre", "out-mapped.tre",
         "Output file out-mapped.tre would overwrite the mapto file ./sub/../out-mapped.tre: choose another "
         "--outfile\n"},
        {"five.tre five-renumbered.tre", "-l list.txt -o out", "list.txt", "out.txt.part",
         "Output file out.txt.part would overwrite the list file list.txt: choose another --outfile\n"},
        {nullptr, "-t five.tre -o out --table", "five.tre", "out-clades.tsv",
         "Output file out-clades.tsv would overwrite the tree file five.tre: choose another --outfile\n"},
        {nullptr, "-t out-heatmap.svg -o out --html", "five.tre", "out-heatmap.svg",
         "Output file out-heatmap.svg would overwrite the tree file out-heatmap.svg: choose another --outfile\n"},
        {nullptr, "-t five.tre -o out", "qesta.conf", "out-majrule.tre",
         "Output file out-majrule.tre would overwrite the configuration file qesta.conf: choose another "
         "--outfile\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunDir dir(c.list);
        // Present in every row, though only the last one links an output name to it; skip = 0
        // leaves the number of trees read as it was.
        writeFile(dir.file("qesta.conf"), "skip = 0\n");
        // The path ./sub/../out-mapped.tre resolves only if sub exists, because the system looks
        // up sub before it steps back out of it.
        ASSERT_EQ(std::system(("mkdir '" + dir.file("sub") + "'").c_str()), 0);
        if (c.link) {
            // The links must be in place before the run, as it is the existing output name that
            // leads back to the input.
            ASSERT_EQ(std::system(("ln '" + dir.file(c.link) + "' '" + dir.file(c.link_to) + "'").c_str()), 0);
        }
        // Contents are taken just before the run. As linked names share one content, a write
        // through the output name would show up when five.tre, list.txt or qesta.conf is read
        // again afterwards.
        const std::string list_before = c.list ? readFile(dir.file("list.txt")) : "";
        const std::string five_before = readFile(dir.file("five.tre"));
        RunResult r = dir.run(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
        if (c.list) {
            EXPECT_EQ(readFile(dir.file("list.txt")), list_before);
        }
        EXPECT_EQ(readFile(dir.file("five.tre")), five_before);
        EXPECT_EQ(readFile(dir.file("qesta.conf")), "skip = 0\n");
        for (std::string output : {"out.txt", "out-details.txt", "out-majrule.tre", "out-merged.tre"}) {
            for (const std::string& name : {output, output + ".part"}) {
                // The link was made by the test, so finding that name says nothing about the run.
                // Any other output, finished or still named ".part", must be absent.
                if (!c.link_to || name != c.link_to) {
                    EXPECT_FALSE(dir.has(name)) << name;
                }
            }
        }
    }
}

TEST(Driver, SingleFileRunClosesWithRootingAndTiming) {
    struct ClosingCase {
        const char* args;
        const char* closing;  // standard output from the file's "Read" line to the timing line
    };
    // Each closing text starts with the "Read" line and ends just before the timing line. The
    // outgroup line gives both number and name, 4 being "D" in five.tre, and it is missing under
    // -r, where trees keep their own root.
    const ClosingCase cases[] = {
        {"-t five.tre",
         "Read 3 trees from tree file five.tre\n"
         "Input trees assumed to be unrooted\nEach input tree was rooted at outgroup taxon 1 (\"A\")\n"},
        {"-t five.tre -g 4 -e",
         "Read 3 trees from tree file five.tre\n"
         "Input trees assumed to be unrooted\nEach input tree was rooted at outgroup taxon 4 (\"D\")\n"},
        {"-t five-rooted.tre -r", "Read 3 trees from tree file five-rooted.tre\nInput trees assumed to be rooted\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunDir dir;
        RunResult r = dir.run(c.args);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        double seconds = 0;
        std::string out = withoutTiming(r.out, seconds);
        EXPECT_GE(seconds, 0.0) << r.out;
        EXPECT_TRUE(endsWith(out, c.closing)) << out;
        // Takes the first line of closing with its line break. The extra "\n" in the next check
        // then asks for a blank line after it, so in the report the rooting lines do not follow
        // directly as they do on standard output.
        std::string read_line = std::string(c.closing).substr(0, std::string(c.closing).find('\n') + 1);
        EXPECT_EQ(afterHeader(readFile(dir.file("output-qesta.txt"))).rfind(read_line + "\n", 0), 0u);
        // A single-file run writes the majority-rule tree; the merged tree belongs to list runs,
        // and the details file appears only with -d.
        EXPECT_TRUE(dir.has("output-qesta-majrule.tre"));
        EXPECT_FALSE(dir.has("output-qesta-merged.tre"));
        EXPECT_FALSE(dir.has("output-qesta-details.txt"));
    }
}

// The outgroup is named by the first file's numbering, even when the last file read numbers taxa otherwise.
TEST(Driver, ListRunCountsEveryFileAndMapsOntoTheMaptoTree) {
    // The two files hold 3 and 4 trees, so the "Read" lines below also show that each count is
    // kept with its own file and in list order.
    RunDir dir("five.tre\nfive-renumbered.tre\n");
    RunResult r = dir.run("-l list.txt -m five-renumbered.tre -d");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const std::string reads =
        "Read 3 trees from tree file five.tre\n"
        "Read 4 trees from tree file five-renumbered.tre\n";
    double seconds = 0;
    std::string out = withoutTiming(r.out, seconds);
    EXPECT_GE(seconds, 0.0);
    EXPECT_TRUE(endsWith(out, "Reading tree file names from list file list.txt\n" + reads +
                                  "Input trees assumed to be unrooted\n"
                                  "Each input tree was rooted at outgroup taxon 1 (\"A\")\n"))
        << out;
    EXPECT_EQ(afterHeader(readFile(dir.file("output-qesta.txt"))).rfind(reads + "\n", 0), 0u);
    EXPECT_TRUE(dir.has("output-qesta-merged.tre"));
    EXPECT_TRUE(dir.has("output-qesta-mapped.tre"));
    // A list run replaces the majority-rule tree by the merged one, the reverse of a single-file
    // run.
    EXPECT_FALSE(dir.has("output-qesta-majrule.tre"));
    // The details file has to exist and open with an empty line; a missing or empty file would not
    // match at position 0.
    EXPECT_EQ(readFile(dir.file("output-qesta-details.txt")).rfind("\n", 0), 0u);
}

// One gene's two runs pooled: a list of one subset of several files is a run of its own.
TEST(Driver, ListOfOneSubsetOfSeveralFilesIsRun) {
    RunDir dir("five.tre five-renumbered.tre");
    // Replaces the two-entry list from the constructor. The "+" joins both files into one entry,
    // and this is accepted although a list with one plain file name is refused.
    writeFile(dir.file("list.txt"), "five.tre+five-renumbered.tre\n");
    RunResult r = dir.run("-l list.txt");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The subset goes by its joined name in the report, at the start of a line and followed by a
    // space.
    EXPECT_NE(readFile(dir.file("output-qesta.txt")).find("\nfive.tre+five-renumbered.tre "), std::string::npos);
    EXPECT_TRUE(dir.has("output-qesta-merged.tre"));
}

// A list entry is looked for from the folder qesta runs in: the message says so when the
// list file lies elsewhere. A --treefile run maps nothing, and says so.
TEST(Driver, MessagesSayWhereFilesAreLookedForAndWhatIsIgnored) {
    RunDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    // The tree a.tre lies beside the list file and not in the folder of the run, while five.tre is
    // found there. So the first entry is readable and the message must be about the second.
    writeFile(dir.file("sub/a.tre"), readFile(dir.file("five.tre")));
    writeFile(dir.file("sub/list.txt"), "five.tre a.tre\n");
    RunResult r = dir.run("-l sub/list.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Could not read file a.tre (looked for in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", the folder qesta runs in; the list file is in sub)"), std::string::npos) << r.err;
    // The ignored option gives a warning only: the status stays 0 and the text goes to standard
    // error.
    r = dir.run("-t five.tre -m five.tre");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "Warning: --mapto maps nothing in a --treefile run: only list runs map their figures onto a tree\n");
}

// A subset without trees would make every figure undefined: the run stops, naming it.
TEST(Driver, ListRunStopsAtASubsetWithNoTrees) {
    RunDir dir("five.tre five-renumbered.tre");
    // Skipping 3 leaves none of the 3 trees in five.tre but one of the 4 in the other file, so the
    // total is not zero and the check has to be made for each subset.
    RunResult r = dir.run("-l list.txt -s 3");
    EXPECT_EQ(r.err,
              "No trees were read from five.tre (after skipping 3 of each file): every data subset needs trees\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(dir.has("output-qesta-merged.tre"));
}

// With both a tree file and a list file, the list is checked, then only the tree file is
// analysed: the list's entries and the --mapto file are not read.
TEST(Driver, TreeFileAndListFileAnalyseTheTreeFileOnly) {
    RunDir dir("five-renumbered.tre five.tre");
    // The missing --mapto file would stop a list run; status 0 here shows that it is not opened.
    EXPECT_EQ(dir.run("-t five.tre -l list.txt -m missing.tre").status, 0);
    // Now a list entry is missing instead, and the run must still succeed because the entries are
    // not read either.
    writeFile(dir.file("list.txt"), "five.tre missing.tre");
    EXPECT_EQ(dir.run("-t five.tre -l list.txt").status, 0);
    // Makes the list readable again, so that the last run shows the normal output: the warning, no
    // mention of reading a list, and the files of a single-file run.
    writeFile(dir.file("list.txt"), "five-renumbered.tre five.tre");
    RunResult r = dir.run("-t five.tre -l list.txt -m five.tre");
    EXPECT_EQ(r.err,
              "Warning: --mapto maps nothing in a --treefile run: only list runs map their figures onto a tree\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Reading tree file names"), std::string::npos);
    EXPECT_EQ(afterHeader(readFile(dir.file("output-qesta.txt"))).rfind("Read 3 trees from tree file five.tre\n\n", 0),
              0u);
    EXPECT_TRUE(dir.has("output-qesta-majrule.tre"));
    EXPECT_FALSE(dir.has("output-qesta-merged.tre"));
    EXPECT_FALSE(dir.has("output-qesta-mapped.tre"));
}

TEST(Driver, LeavesAnOlderDetailsFileAloneWithoutDetails) {
    RunDir dir;
    // Stands for the output of an earlier run with --details. A run without that option must
    // neither rewrite nor remove it, so the content is compared and not just its presence.
    writeFile(dir.file("output-qesta-details.txt"), "older run\n");
    RunResult r = dir.run("-t five.tre");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(dir.file("output-qesta-details.txt")), "older run\n");
}

// Every file a run in dir wrote, and its standard output less the timing line.
std::string runOutputs(const std::string& dir, const std::string& args) {
    // Joins status, messages and files into one string, so that two runs can be compared by a
    // single EXPECT_EQ. The prefix is fixed to give both runs the same names, and the timing is
    // cut because it differs from run to run. A file that was not written leaves its heading with
    // nothing below it.
    RunResult r = runQesta(dir, args + " --outfile out");
    double seconds = 0;
    std::string all = std::to_string(r.status) + r.err + withoutTiming(r.out, seconds);
    for (const char* name : {"out.txt", "out-details.txt", "out-merged.tre", "out-mapped.tre", "out-majrule.tre",
                             "out-ccd.tre", "out-clades.tsv", "out.html"})
        all += std::string("\n== ") + name + "\n" + (fileExists(dir + "/" + name) ? readFile(dir + "/" + name) : "");
    return all;
}

TEST(Threads, OutputsAreTheSameForEveryThreadCount) {
    struct Case {
        const char* dir;
        const char* args;
    };
    // Failing runs are compared too: --skip 500 is more than the 201 trees of geneA.t, and the
    // unrooted BEAST row is an error. Their message and status must not depend on which thread
    // meets the fault first.
    const Case cases[] = {
        {"samplers/mrbayes", "--listfile genes.txt --details --skip 10"},
        {"samplers/mrbayes", "--listfile genes.txt --skip 10 --ccdtree --table --html"},
        {"samplers/mrbayes", "--listfile genes.txt --skip 500"},
        {"samplers/beast", "--listfile runs.txt --rooted --details --mapto mcc.tre --maptorooted"},
        {"samplers/beast", "--listfile runs.txt"},  // unrooted: an error
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir dir;
        ASSERT_EQ(std::system(("cp " + dataFile(c.dir) + "/* '" + dir.path() + "'").c_str()), 0);
        // The run with one thread sets the reference that 2 and 7 threads must match character for
        // character.
        const std::string one = runOutputs(dir.path(), std::string(c.args) + " --threads 1");
        for (const char* threads : {"2", "7"})
            EXPECT_EQ(runOutputs(dir.path(), std::string(c.args) + " --threads " + threads), one) << threads;
    }
}

// The report after its header and the tree files of a run; the status first.
std::string runFigures(const std::string& dir, const std::string& args) {
    // Leaves out the header and standard output, unlike runOutputs: the header repeats the
    // options, so runs given --skip 25% and --skip 50 would differ there even with equal figures.
    RunResult r = runQesta(dir, args + " --outfile out");
    std::string all = std::to_string(r.status) + r.err + afterHeader(readFile(dir + "/out.txt"));
    for (const char* name : {"out-merged.tre", "out-mapped.tre", "out-majrule.tre"})
        all += std::string("\n== ") + name + "\n" + (fileExists(dir + "/" + name) ? readFile(dir + "/" + name) : "");
    return all;
}

// The files of a tests/data folder in a fresh directory, the named ones gzipped under their own names.
void copyData(const std::string& from, const std::string& to, const std::vector<std::string>& gzip = {}) {
    // A failed ASSERT returns from this helper alone, not from the calling test, which goes on
    // with the failure recorded.
    ASSERT_EQ(std::system(("cp " + dataFile(from) + "/* '" + to + "'").c_str()), 0);
    for (const std::string& name : gzip)
        writeFile(to + "/" + name, gzipped(readFile(to + "/" + name)));
}

TEST(Gzip, GzippedInputsGiveTheOutputsOfTheirText) {
    struct Case {
        const char* dir;
        const char* args;
        std::vector<std::string> gzip;
    };
    // Rows gzip all or just some of the inputs, so packed and plain files also meet in one run, as
    // list entries, as the --mapto tree and as a single tree file.
    const Case cases[] = {
        {"samplers/mrbayes", "--listfile genes.txt --details --skip 10 --mapto geneB.t", {"geneA.t", "geneB.t"}},
        {"samplers/mrbayes", "--listfile genes.txt --mapto geneA.t", {"geneA.t"}},
        {"samplers/mrbayes", "--treefile geneB.t", {"geneB.t"}},
        {"samplers/beast", "--listfile runs.txt --rooted --mapto mcc.tre --maptorooted", {"run2.trees", "mcc.tre"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir plain;
        TempDir gz;
        copyData(c.dir, plain.path());
        copyData(c.dir, gz.path(), c.gzip);
        EXPECT_EQ(runOutputs(gz.path(), c.args), runOutputs(plain.path(), c.args));
    }
}

// Found in the --mapto file, the damage comes after the merged tree was written, as other faults there do.
TEST(Gzip, ADamagedGzipFileStopsTheRunWithNoFileHalfWritten) {
    struct Case {
        const char* damaged;
        bool merged_written;
    };
    for (const Case& c : {Case{"geneB.t", false}, Case{"geneA.con.tre", true}}) {
        const std::string damaged = c.damaged;
        SCOPED_TRACE(damaged);
        TempDir dir;
        copyData("samplers/mrbayes", dir.path());
        const std::string gz = gzipped(readFile(dir.file(damaged)));
        // The first half keeps the opening bytes that mark the file as gzip but loses the end of
        // the stream, so the damage shows up only on unpacking.
        writeFile(dir.file(damaged), gz.substr(0, gz.size() / 2));
        RunResult r = runQesta(dir.path(), "--listfile genes.txt --mapto geneA.con.tre --outfile out");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "File " + damaged + " is not a complete gzip file (damaged or cut short)\n");
        EXPECT_EQ(fileExists(dir.file("out-merged.tre")), c.merged_written);
        // Outputs are built under a ".part" name; none may stay behind when the run stops, nor may
        // the mapped tree appear.
        for (const char* name : {"out-mapped.tre", "out.txt.part", "out-merged.tre.part", "out-mapped.tre.part"})
            EXPECT_FALSE(fileExists(dir.file(name))) << name;
    }
}

// Each file skips floor(fraction x its statements), gzipped files too (read twice).
TEST(Driver, APercentageSkipsTheFloorOfEachFilesShare) {
    struct Case {
        const char* dir;
        const char* args;
        const char* percentage;
        const char* count;  // the same trees skipped: all files have as many
        std::vector<std::string> gzip;
    };
    // With 201 trees, 25% is 50.25 and skips 50, while 99.5% is 199.995 and skips 199, where
    // rounding to the nearest would skip 200 and leave one tree fewer. The 0% row skips nothing.
    const Case cases[] = {
        {"samplers/mrbayes", "--treefile geneA.t", "25%", "50", {}},  // 201 trees
        {"samplers/mrbayes", "--listfile genes.txt --details", "99.5%", "199", {"geneB.t"}},
        {"samplers/beast", "--listfile runs.txt --rooted", "0%", "0", {"run1.trees"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir dir;
        copyData(c.dir, dir.path(), c.gzip);
        EXPECT_EQ(runFigures(dir.path(), std::string(c.args) + " --skip " + c.percentage),
                  runFigures(dir.path(), std::string(c.args) + " --skip " + c.count));
    }
    // Half of 3 is 1.5, so 1 tree is skipped and 2 remain; half of 4 skips 2 and also leaves 2.
    // Both "Read" lines therefore say 2, which shows that the share is worked out for each file.
    RunDir dir("five.tre five-renumbered.tre");  // 3 and 4 trees
    RunResult r = dir.run("-l list.txt -s 50%");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        afterHeader(readFile(dir.file("output-qesta.txt")))
            .rfind("Read 2 trees from tree file five.tre\nRead 2 trees from tree file five-renumbered.tre\n\n", 0),
        0u);
}

// Few files and many threads: the files are counted side by side, and merged.
TEST(Threads, SharedFilesGiveTheOutputsOfOneThread) {
    // The fixed seed makes the tree files the same each time the test is run, so a failure can be
    // repeated.
    std::mt19937 rng(3);
    // Drawing 6000 trees per file from 30 topologies makes each recur about 200 times in either
    // file, so threads sharing a file meet the same trees and their counts have to be added up
    // when merged.
    std::vector<std::string> topologies;
    for (int k = 0; k < 30; ++k)
        topologies.push_back(randomTree(rng, 9));
    TempDir dir;
    for (const char* name : {"a.t", "b.t"}) {
        std::vector<std::string> trees;
        for (int k = 0; k < 6000; ++k)
            trees.push_back(topologies[rng() % topologies.size()]);
        writeFile(dir.file(name), nexusTreeFile(9, trees));
    }
    writeFile(dir.file("list.txt"), "a.t b.t\n");
    const std::string one = runOutputs(dir.path(), "--listfile list.txt --details --threads 1");
    for (const char* threads : {"4", "16"})
        EXPECT_EQ(runOutputs(dir.path(), std::string("--listfile list.txt --details --threads ") + threads), one)
            << threads;
}

}  // namespace
}  // namespace qesta::test
