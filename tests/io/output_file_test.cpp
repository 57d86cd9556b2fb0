/*
 * Checks that an output file appears under its own name only once it is complete, and that outputs
 * which would overwrite an input are refused. OutputFile is used in the order open, write, commit,
 * with a failure or an early end at each stage; the tests then look in a temporary directory for
 * the final file and for leftover ".part" files. The clash test calls checkOutputsSpareInputs
 * directly, with names spelt in several ways.
 */
#include "io/output_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_util.hpp"

namespace qesta::test {
namespace {

// Looks at the directory's own entries only, not at those of its subdirectories.
bool holdsPartialFile(const std::string& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".part")
            return true;
    return false;
}

// A write that fails leaves neither a half-written file nor its temporary one, and keeps
// an older complete file of that name.
TEST(OutputFile, FailedWriteLeavesNoPartialFile) {
    TempDir dir;
    const std::string name = dir.file("out-majrule.tre");
    {
        OutputFile file(name);
        file.write("#nexus\n");
        // Until commit, the text must not be visible under the final name.
        EXPECT_FALSE(fileExists(name));
        file.commit();
    }
    EXPECT_EQ(readFile(name), "#nexus\n");

    // This object outlives the checks at the end of the test, so the failed commit itself has to
    // remove the temporary file; the destructor has not run yet.
    OutputFile file(name);
    file.write("#nexus\nbegin");
    file.stream().setstate(std::ios::badbit);  // as a full disk leaves it
    try {
        file.commit();
        ADD_FAILURE() << "no error";
    } catch (const XQesta& x) {
        EXPECT_EQ(std::string(x.what()), "Could not write file " + name);
    }
    EXPECT_EQ(readFile(name), "#nexus\n");
    EXPECT_FALSE(holdsPartialFile(dir.path()));
}

TEST(OutputFile, FileNotCommittedIsRemoved) {
    TempDir dir;
    {
        OutputFile file(dir.file("out.txt"));
        file.write("half");
    }
    EXPECT_FALSE(fileExists(dir.file("out.txt")));
    EXPECT_FALSE(holdsPartialFile(dir.path()));
}

TEST(OutputFile, UnopenableFileIsAnError) {
    TempDir dir;
    try {
        // The directory "missing" does not exist, so the constructor has to throw.
        OutputFile file(dir.file("missing/out.txt"));
        ADD_FAILURE() << "no error";
    } catch (const XQesta& x) {
        EXPECT_EQ(std::string(x.what()), "Could not write file " + dir.file("missing/out.txt"));
    }
}

// Outputs are compared with inputs as files, however the names are spelt.
TEST(OutputFile, OutputsThatNameAnInputClash) {
    TempDir dir;
    writeFile(dir.file("genes.txt"), "a.t b.t\n");
    ASSERT_EQ(std::system(
                  ("mkdir '" + dir.file("sub") + "' && ln -s ../genes.txt '" + dir.file("sub/link.txt") + "'").c_str()),
              0);
    // The tree file has an empty name, which must not count as a clash.
    const std::vector<InputFile> inputs = {{"list file", dir.file("sub/../genes.txt")}, {"tree file", ""}};
    for (const std::string& output : {dir.file("genes.txt"), dir.file("sub/link.txt")}) {
        try {
            // The harmless first output shows that the check goes on to later ones.
            checkOutputsSpareInputs({dir.file("absent.txt"), output}, inputs);
            ADD_FAILURE() << output;
        } catch (const XOutputClash& x) {
            EXPECT_EQ(std::string(x.what()), "Output file " + output + " would overwrite the list file " +
                                                 dir.file("sub/../genes.txt") + ": choose another --outfile");
        }
    }
    // "genes" is only the beginning of an input's name, which is no clash.
    EXPECT_NO_THROW(checkOutputsSpareInputs({dir.file("genes"), dir.file("absent.txt")}, inputs));
    // An output not written yet, named as an input: the run would read what it wrote.
    try {
        // Neither name exists on disk, so the clash can be found only by resolving "sub/.." in the
        // path.
        checkOutputsSpareInputs({dir.file("out-merged.tre")}, {{"mapto file", dir.file("sub/../out-merged.tre")}});
        ADD_FAILURE() << "no clash";
    } catch (const XOutputClash& x) {
        EXPECT_EQ(std::string(x.what()), "Output file " + dir.file("out-merged.tre") +
                                             " would overwrite the mapto file " + dir.file("sub/../out-merged.tre") +
                                             ": choose another --outfile");
    }
}

}  // namespace
}  // namespace qesta::test
