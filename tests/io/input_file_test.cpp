#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A file is readable when it is a regular file that can be opened: a pipe is not, and
// is not waited on; a file without read permission is, only for a process that may
// read it anyway. The first fault in the order given is the error.
TEST(CheckReadable, TheFirstFileThatCannotBeOpenedIsTheError) {
    TempDir dir;
    writeFile(dir.file("a.tre"), "#NEXUS\n");
    writeFile(dir.file("locked.tre"), "#NEXUS\n");
    ASSERT_EQ(chmod(dir.file("locked.tre").c_str(), 0), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    const int fd = open(dir.file("locked.tre").c_str(), O_RDONLY);
    const bool locked_opens = fd >= 0;  // for a process that may read every file
    if (fd >= 0)
        close(fd);
    auto errorOfCheck = [](const std::vector<std::string>& names) {
        try {
            qesta::checkReadable(names);
        } catch (const XQesta& x) {
            return std::string(x.what());
        }
        return std::string("no error");
    };
    auto fault = [](const std::string& name) { return "Could not read file " + name; };
    EXPECT_EQ(errorOfCheck({dir.file("a.tre"), dir.file("a.tre")}), "no error");
    EXPECT_EQ(errorOfCheck({dir.file("a.tre"), dir.file("missing.tre"), dir.path()}), fault(dir.file("missing.tre")));
    EXPECT_EQ(errorOfCheck({dir.path(), dir.file("missing.tre")}), fault(dir.path()));
    EXPECT_EQ(errorOfCheck({dir.file("pipe")}), fault(dir.file("pipe")));
    EXPECT_EQ(errorOfCheck({""}), fault(""));
    EXPECT_EQ(errorOfCheck({dir.file("a.tre"), dir.file("locked.tre")}),
              locked_opens ? "no error" : fault(dir.file("locked.tre")));
}

TEST(ReadListfile, NamesInFileOrder) {
    TempDir dir;
    writeFile(dir.file("list.txt"), "\nb.tre a.tre\n\tc.tre\n");
    EXPECT_EQ(qesta::readListfile(dir.file("list.txt")), (std::vector<std::string>{"", "b.tre", "a.tre", "c.tre"}));
}
