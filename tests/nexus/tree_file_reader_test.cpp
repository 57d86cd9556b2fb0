#include "nexus/tree_file_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "io/list_file.hpp"
#include "test_util.hpp"

using qesta::TaxonTable;
using qesta::XQesta;

namespace {

using Descriptions = std::vector<std::string>;

// The standardized descriptions of a tree file's statements after the first skip.
Descriptions readTreefile(TaxonTable& taxa, qesta::TreeFileStream stream, const qesta::BurnIn& skip,
                          const std::string& name) {
    qesta::TreeFileReader file(stream, name, taxa);
    qesta::DescriptionStandardizer standardizer;
    Descriptions descriptions;
    file.forEachStatement(skip, [&](std::string_view statement) {
        descriptions.push_back(standardizer.standardize(statement, file.numbering()));
    });
    return descriptions;
}

Descriptions readTreefile(TaxonTable& taxa, const std::string& text, const qesta::BurnIn& skip,
                          const std::string& name) {
    return readTreefile(taxa, qesta::TreeFileStream::ofText(text), skip, name);
}

std::string treeFile(const std::string& translate, const std::string& trees) {
    return "#NEXUS\n\nbegin trees;\n  translate\n" + translate + ";\n" + trees + "end;\n";
}

const std::string abc = "    1 A,\n    2 B,\n    3 C\n";

// Message of the error that reading the texts in order raises (the last one read fails).
std::string readError(const std::vector<std::string>& texts) {
    TaxonTable taxa;
    try {
        for (const std::string& text : texts)
            readTreefile(taxa, text, 0, "file.tre");
    } catch (const XQesta& x) {
        return x.what();
    }
    return "no error";
}

}  // namespace

TEST(NexusReader, DescriptionsAreStrippedAndStandardized) {
    struct Case {
        std::string translate;
        std::string trees;
        Descriptions descriptions;
    };
    const Case cases[] = {
        {abc, "  tree t1 = [&U] ((1:0.1,2:0.2):0.3,3:0.4);\n", {"((1:0.1,2:0.2):0.3,3:0.4)"}},
        {abc, "  tree a = (1,(2,3));\n  utree b =\n(3,[x]2,1);\n", {"(1,(2,3))", "(3,2,1)"}},
        {abc, "  tree named = (A,(B,C));\n", {"(A,(B,C))"}},  // taxa given by name are left alone
        {abc, "", {}},
        // Numbering need not be dense or start at 1: it is the first file's.
        {"  0 A, 1000000 B, 4294967295 C", "  tree t = (0,(1000000,04294967295));\n", {"(0,(1000000,4294967295))"}},
        {"  1 A, 2 B, 3 C, 2 B", "  tree t = (1,(2,3));\n", {"(1,(2,3))"}},  // a repeated entry counts once
    };
    for (const Case& c : cases) {
        TaxonTable taxa;
        EXPECT_EQ(readTreefile(taxa, treeFile(c.translate, c.trees), 0, "file.tre"), c.descriptions) << c.trees;
    }
}

TEST(NexusReader, TaxonTablesKeepFirstFileNumbering) {
    TaxonTable taxa;
    readTreefile(taxa, treeFile("    1 'Homo sapiens',\n    2 Pan_troglodytes,\n    3 Gorilla\n", ""), 0, "a.tre");
    // A later file numbers the same taxa differently: its trees come out in the first numbering.
    Descriptions later = readTreefile(taxa,
                                      treeFile("    1 Gorilla,\n    2 Pan_troglodytes,\n    3 'Homo sapiens'\n",
                                               "tree t = (1,(2,3));\ntree hand_written = (1, (2, 3));\n"),
                                      0, "b.tre");
    EXPECT_EQ(later, (Descriptions{"(3,(2,1))", "(3, (2, 1))"}));
    EXPECT_EQ(taxa.byNumber(), (std::vector<std::pair<unsigned, std::string>>{
                                   {1, "Homo sapiens"}, {2, "Pan_troglodytes"}, {3, "Gorilla"}}));
    EXPECT_EQ(taxa.name(2), "Pan_troglodytes");
    EXPECT_EQ(taxa.name(4), "");
}

// Sampler output, and its trees relabelled under another numbering by an independent program
// (tests/data/input/make-renumbered.py): both read into the sampler file's numbering.
TEST(NexusReader, RenumberedFileMatchesIndependentRelabelling) {
    using qesta::test::dataFile;
    TaxonTable taxa;
    const std::string first = dataFile("input/sampler.t");
    const std::string second = dataFile("input/renumbered.t");
    EXPECT_EQ(readTreefile(taxa, qesta::TreeFileStream(first), 0, first).size(), 5u);
    Descriptions expected = qesta::readListfile(dataFile("input/renumbered-expected.txt"));
    EXPECT_EQ(readTreefile(taxa, qesta::TreeFileStream(second), 0, second), expected);
}

TEST(NexusReader, SkipPassesOverLeadingStatementsUnexamined) {
    const std::string text = treeFile(abc, "tree nameless;\ntree b = (1,(2,3));\ntree c = (2,(1,3));\n");
    struct Case {
        unsigned skip;
        Descriptions descriptions;
    };
    const Case cases[] = {{1, {"(1,(2,3))", "(2,(1,3))"}}, {2, {"(2,(1,3))"}}, {3, {}}, {4294967295u, {}}};
    for (const Case& c : cases) {
        TaxonTable taxa;
        EXPECT_EQ(readTreefile(taxa, text, c.skip, "file.tre"), c.descriptions) << c.skip;
    }
    TaxonTable taxa;
    EXPECT_THROW(readTreefile(taxa, text, 0, "file.tre"), XQesta);
}

// The statements are counted first, from memory, a file or a gzipped file alike.
TEST(NexusReader, APercentageSkipsTheFloorOfTheFilesShare) {
    const std::string text = treeFile(abc, "tree nameless;\ntree b = (1,(2,3));\ntree c = (2,(1,3));\n");
    qesta::test::TempDir dir;
    qesta::test::writeFile(dir.file("plain.t"), text);
    qesta::test::writeFile(dir.file("gzipped.t"), qesta::test::gzipped(text));
    struct Case {
        const char* skip;
        Descriptions descriptions;
    };
    const Case cases[] = {{"33.33%", {"(1,(2,3))", "(2,(1,3))"}},  // 0 skipped: an error
                          {"34%", {"(1,(2,3))", "(2,(1,3))"}},
                          {"66.666666%", {"(1,(2,3))", "(2,(1,3))"}},
                          {"66.666667%", {"(2,(1,3))"}},
                          {"99.999999%", {"(2,(1,3))"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip);
        const qesta::BurnIn skip = *qesta::BurnIn::parse(c.skip);
        if (skip.of(3) == 0) {
            TaxonTable taxa;
            EXPECT_THROW(readTreefile(taxa, text, skip, "file.tre"), XQesta);
            continue;
        }
        for (const char* name : {"plain.t", "gzipped.t"}) {
            TaxonTable taxa;
            EXPECT_EQ(readTreefile(taxa, qesta::TreeFileStream(dir.file(name), 7), skip, name), c.descriptions) << name;
        }
        TaxonTable taxa;
        EXPECT_EQ(readTreefile(taxa, text, skip, "file.tre"), c.descriptions);
    }
}

TEST(NexusReader, BadFilesAreRefusedWithTheirMessage) {
    const std::string good = treeFile(abc, "tree t = (1,(2,3));\n");
    struct Case {
        std::vector<std::string> texts;
        std::string message;
    };
    const std::string not_nexus = "Qesta currently requires tree files to be in NEXUS format.";
    const std::string no_translate = "regex failed to find translate statement in tree file";
    const Case cases[] = {
        {{" " + good}, not_nexus},
        {{"\xef\xbb\xbf" + good}, not_nexus},
        {{"#NEXus" + good.substr(6)}, not_nexus},
        {{"#NEX"}, not_nexus},
        {{"#NEXUS\nbegin trees;\n tree t = (1,2);\nend;\n"}, no_translate},
        {{"#NEXUS\nbegin trees;\n TRANSLATE 1 A, 2 B;\n tree t = (1,2);\nend;\n"}, no_translate},
        {{treeFile("    4294967296 A,\n    2 B", "")},
         "Could not interpret taxon index in translate statement as a number"},
        {{treeFile("    1 A,\n    2 B,\n    1 C", "")},
         "Taxon name (C) does not match name already associated (A) with taxon 1"},
        {{good, treeFile("    1 A,\n    2 B,\n    3 C,\n    4 D\n", "")},
         "Qesta requires taxa to be the same for all tree files processed."},
        {{good, treeFile("    1 A,\n    2 B,\n    3 D\n", "")},
         "Taxon name (D) does not match any name stored for tree files read previously"},
        {{treeFile(abc, "tree t (1,(2,3));\n")},
         "regex failed to find = separating tree name from tree description in tree definition"},
        {{treeFile(abc, "tree t = (1,(2,4));\n")},
         "Tree description in file file.tre uses taxon number 4, which its translate statement does not define"},
        {{treeFile(abc, "tree t = (1,(2,99999999999));\n")},
         "Tree description in file file.tre uses taxon number 99999999999, which its translate statement does not "
         "define"},
        // A later file's own translate statement decides which numbers it may use.
        {{good, treeFile("    5 A,\n    6 B,\n    7 C\n", "tree t = (5,(6,3));\n")},
         "Tree description in file file.tre uses taxon number 3, which its translate statement does not define"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readError(c.texts), c.message) << c.texts.back();
}

namespace {

const std::string nexus_named = "#NEXUS\nbegin trees;\n tree t = [&U] ((B:0.1,'A b':0.2):0.3,C_c:0.4);\nend;\n";
const std::string nexus_taxa =
    "#NEXUS\nbegin taxa;\n dimensions ntax=3;\n TaxLabels 'A b' B [c] C_c;\nend;\n"
    "BEGIN TREES;\n TREE 'a=b' [x=y] = (B,('A b',C_c));\nEND;\n";

}  // namespace

// Names are written as their numbers in the standard numbering: the first file's translate
// statement, else its TAXA block, else the order of its first tree.
TEST(NexusReader, NamedTaxaAreReadAsStandardNumbers) {
    struct Case {
        std::vector<std::string> texts;  // read in order; the last one's descriptions are compared
        Descriptions descriptions;
    };
    const Case cases[] = {
        {{nexus_named}, {"((1:0.1,2:0.2):0.3,3:0.4)"}},
        {{nexus_taxa}, {"(2,(1,3))"}},
        {{"#NEXUS\nbegin taxa; taxlabels ; end;\nbegin trees; tree t = (B,(A,C)); end;"}, {"(1,(2,3))"}},
        {{"\n(B,'it''s',C)100;\n[x] ((C:1,B:2)0.9:3 , 'it''s')'in ner';\n"},
         {"(1,2,3)100", "((3:1,1:2)0.9:3,2)'in ner'"}},
        // Named and numbered files follow the first, whichever it is.
        {{nexus_named, treeFile("  1 C_c, 2 B, 3 'A b'", "tree t = (1,(2,3));\n")}, {"(3,(1,2))"}},
        {{treeFile(abc, ""), "(C,(A,B));"}, {"(3,(1,2))"}},
        {{nexus_taxa, nexus_named}, {"((2:0.1,1:0.2):0.3,3:0.4)"}},
    };
    for (const Case& c : cases) {
        TaxonTable taxa;
        Descriptions last;
        for (const std::string& text : c.texts)
            last = readTreefile(taxa, text, 0, "file.tre");
        EXPECT_EQ(last, c.descriptions) << c.texts.back();
    }
}

TEST(NexusReader, BadNamedFilesAreRefusedWithTheirMessage) {
    struct Case {
        std::vector<std::string> texts;
        std::string message;
    };
    const std::string abc_tree = "(A,(B,C));\n";
    const Case cases[] = {
        {{abc_tree, "(A,(B,D));"}, "File file.tre has taxa that the first file does not: D"},
        {{abc_tree, "(A,(B,(C,(D,(E,(F,(G,(H,I))))))));"},
         "File file.tre has taxa that the first file does not: D, E, F, G, H, ..."},
        {{abc_tree, "(A,B);"}, "File file.tre lacks taxa that the first file has: C"},
        {{abc_tree + "(A,(B,E));"}, "A tree description in file file.tre names taxa that the first file does not: E"},
        {{"(A,(1,C));"}, "A tree description in file file.tre mixes taxon numbers and names"},
        {{abc_tree + "(A,(1,C));"}, "A tree description in file file.tre mixes taxon numbers and names"},
        {{"(1,(2,3));"},
         "A tree description in file file.tre numbers its taxa, but the file has no translate statement"},
        {{"(A,(A,C));"}, "File file.tre names taxon A twice"},
        {{"#NEXUS\nbegin taxa; taxlabels A B A; end;\nbegin trees; tree t = (A,(B,C)); end;"},
         "File file.tre names taxon A twice"},
        {{"#NEXUS\nbegin taxa; taxlabels A, B; end;\nbegin trees; tree t = (A,B); end;"},
         "In the TAXLABELS command of file file.tre: unexpected character (,)"},
        {{"#NEXUS\nbegin trees;\n tree t (A,(B,C));\nend;\n"}, "regex failed to find translate statement in tree file"},
        {{"(A,'B,C);"},
         "Tree file  ends inside a tree description: a ';', a closing quote or a closing bracket is missing"},
        {{"#NEXUS\nbegin trees; tree t = (A,B,C); tree u = (A,'B,C); end;"},
         "Tree file  ends inside a tree description: a ';', a closing quote or a closing bracket is missing"},
        {{"(A,(B,C)); (A,"},
         "Tree file  ends inside a tree description: a ';', a closing quote or a closing bracket is missing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readError(c.texts), c.message) << c.texts.back();
}
