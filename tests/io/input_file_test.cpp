#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/input_file.hpp"
#include "io/list_file.hpp"
#include "test_util.hpp"

using qesta::XQesta;
using qesta::test::TempDir;
using qesta::test::writeFile;

namespace {

std::string errorOf(const std::string& name) {
    try {
        qesta::readWholeFile(name);
    } catch (const XQesta& x) {
        return x.what();
    }
    return "no error";
}

}  // namespace

TEST(SplitOnWhitespace, PiecesBetweenRunsOfWhitespace) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a.tre b.tre\n", {"a.tre", "b.tre"}},
        {"\na.tre\nb.tre", {"", "a.tre", "b.tre"}},  // leading whitespace: empty first piece
        {" \t\n", {""}},                             // only whitespace: one empty piece
        {"first\tsecond", {"first", "second"}},
        {"a \t\r\n\v\fb  ", {"a", "b"}},  // every \s character, one run
        {"one", {"one"}},
        {"a\xa0"
         "b",
         {"a\xa0"
          "b"}},  // a non-breaking space byte is not \s
    };
    for (const Case& c : cases)
        EXPECT_EQ(qesta::splitOnWhitespace(c.text), c.pieces) << '"' << c.text << '"';
}

TEST(ReadWholeFile, ReturnsEveryByteUnchanged) {
    TempDir dir;
    const char raw[] = "#NEXUS\r\nbegin trees;\x01\xff\n";
    const std::string content(raw, sizeof raw - 1);
    writeFile(dir.file("t.tre"), content);
    EXPECT_EQ(qesta::readWholeFile(dir.file("t.tre")), content);
}

TEST(ReadWholeFile, UnreadableOrEmptyFilesAreErrors) {
    TempDir dir;
    writeFile(dir.file("empty.tre"), "");
    EXPECT_EQ(errorOf(dir.file("missing.tre")), "Could not read file " + dir.file("missing.tre"));
    EXPECT_EQ(errorOf(dir.file("empty.tre")), "File specified (" + dir.file("empty.tre") + ") is empty");
    EXPECT_EQ(errorOf(dir.path()), "Could not read file " + dir.path());
    EXPECT_EQ(errorOf(""), "Could not read file ");
    writeFile(dir.file("nul.tre"), std::string("#NEXUS\0", 7));
    EXPECT_EQ(errorOf(dir.file("nul.tre")), "File " + dir.file("nul.tre") + " holds a NUL byte: it is not a text file");
}

TEST(ReadListfile, NamesInFileOrder) {
    TempDir dir;
    writeFile(dir.file("list.txt"), "\nb.tre a.tre\n\tc.tre\n");
    EXPECT_EQ(qesta::readListfile(dir.file("list.txt")), (std::vector<std::string>{"", "b.tre", "a.tre", "c.tre"}));
}
