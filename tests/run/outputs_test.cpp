/*
 * Writes tree files through Outputs into a temporary directory and compares the files and the
 * report with the expected text. The fixture opens the report on construction; a test then writes
 * its trees and calls report() last, since that finishes the report before reading it.
 */
#include "run/outputs.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_util.hpp"

namespace qesta::test {
namespace {

TaxonTable threeTaxa() {
    TaxonTable taxa;
    // Number order differs from alphabetical order here, so sorting by name would show. The third
    // name needs its quotes because of the blank.
    taxa.readTranslate(std::string_view(" 1 gamma, 2 alpha, 3 'Pan troglodytes';"));
    return taxa;
}

class TreeFile : public ::testing::Test {
protected:
    TreeFile() : outputs(settings(), "1.0.0") { outputs.openReport(); }
    RunSettings& settings() {
        _settings.outfile_prefix = dir.file("out");
        return _settings;
    }
    // The report after its header.
    std::string report() {
        outputs.finishReport();
        std::string text = readFile(dir.file("out.txt"));
        // 22 is the length of the searched text with its two line ends, so the result starts just
        // after the header.
        return text.substr(text.find("--maptorooted: false\n\n") + 22);
    }
    // Members are built in this order, and building outputs calls settings(), which uses dir and
    // _settings. Both must stay declared before outputs.
    TempDir dir;
    RunSettings _settings;
    Outputs outputs;
    TaxonTable taxa = threeTaxa();
};

TEST_F(TreeFile, TranslateInNumberOrderThenTheTree) {
    outputs.writeTreeFile("merged", "(1,2,3)", taxa);
    EXPECT_EQ(readFile(dir.file("out-merged.tre")),
              "#nexus\n\nbegin trees;\n  translate\n"
              "    1 'gamma',\n    2 'alpha',\n    3 'Pan troglodytes';\n"
              "tree majrule = (1,2,3);\nend;\n");
    EXPECT_EQ(report(), "");
}

TEST_F(TreeFile, SecondWriteReplacesTheFirst) {
    outputs.writeTreeFile("majrule", "(1,(2,3))", taxa);
    outputs.writeTreeFile("majrule", "(1,2,3)", taxa);
    std::string text = readFile(dir.file("out-majrule.tre"));
    // The second tree is shorter than the first, so leftovers of a longer file would be a risk if
    // it were overwritten in place.
    EXPECT_NE(text.find("tree majrule = (1,2,3);\nend;\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("(2,3)"), std::string::npos) << text;
}

TEST_F(TreeFile, StarTreeWritesNoFileAndSaysSo) {
    // An empty description stands for the star tree.
    outputs.writeTreeFile("majrule", "", taxa);
    EXPECT_FALSE(fileExists(dir.file("out-majrule.tre")));
    EXPECT_EQ(report(), "Majority rule tree is the star tree: no tree file written.\n");
}

TEST(TreeFileErrors, UnwritableFileIsAnError) {
    TempDir dir;
    RunSettings settings;
    settings.outfile_prefix = dir.file("missing/out");
    // The report is not opened here, so the error can come only from writing the tree file.
    Outputs outputs(settings, "1.0.0");
    try {
        outputs.writeTreeFile("mapped", "(1,2,3)", threeTaxa());
        FAIL() << "no error";
    } catch (const XQesta& x) {
        EXPECT_EQ(std::string(x.what()), "Could not write file " + dir.file("missing/out-mapped.tre"));
    }
}

}  // namespace
}  // namespace qesta::test
