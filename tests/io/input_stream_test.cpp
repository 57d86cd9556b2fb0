#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/input_stream.hpp"
#include "test_util.hpp"
#include "util/error.hpp"

using qesta::InputStream;
using qesta::XQesta;
using qesta::test::gzipped;
using qesta::test::TempDir;
using qesta::test::writeFile;

namespace {

// Every byte of the stream, read in pieces of the given size.
std::string readAll(const std::string& name, std::size_t piece) {
    InputStream in(name);
    std::string text;
    std::vector<char> buffer(piece);
    for (std::size_t got; (got = in.read(buffer.data(), piece)) > 0;) {
        text.append(buffer.data(), got);
        if (got < piece)
            break;
    }
    return text;
}

std::string errorReading(const std::string& name) {
    try {
        readAll(name, 1000);
    } catch (const XQesta& x) {
        return x.what();
    }
    return "no error";
}

// A text of many lines that compresses to several input blocks of the inflater.
std::string longText() {
    std::string text = "#NEXUS\nbegin trees;\n";
    for (int i = 0; i < 40000; ++i)
        text += "  tree gen." + std::to_string(i * 7919 % 100003) + " = [&U] (1,(2,3));\n";
    return text;
}

const std::size_t kPieces[] = {1, 7, 4096, 1 << 20};

TEST(InputStream, GzipIsKnownByItsContentAndInflatesToTheText) {
    TempDir dir;
    const std::string small = "#NEXUS\n tree a = (1,2,3);\n";
    const std::string text = longText();
    writeFile(dir.file("plain.t"), text);
    writeFile(dir.file("named-plain.t"), gzipped(text));
    writeFile(dir.file("two-members.gz"), gzipped(text.substr(0, 5000)) + gzipped(text.substr(5000)));
    // Members of many sizes: some end close to, or across, the inflater's input block boundaries.
    std::string members;
    for (std::size_t start = 0, length = 1; start < text.size(); start += length, length = length * 7 % 9973 + 1)
        members += gzipped(text.substr(start, length));
    writeFile(dir.file("many-members.gz"), members);
    writeFile(dir.file("small.t.gz"), gzipped(small));
    writeFile(dir.file("empty.gz"), gzipped(""));
    EXPECT_FALSE(InputStream(dir.file("plain.t")).gzipped());
    EXPECT_TRUE(InputStream(dir.file("named-plain.t")).gzipped());
    for (std::size_t piece : kPieces) {
        EXPECT_EQ(readAll(dir.file("plain.t"), piece), text) << piece;
        EXPECT_EQ(readAll(dir.file("named-plain.t"), piece), text) << piece;
        EXPECT_EQ(readAll(dir.file("two-members.gz"), piece), text) << piece;
        EXPECT_EQ(readAll(dir.file("small.t.gz"), piece), small) << piece;
        EXPECT_EQ(readAll(dir.file("many-members.gz"), piece), text) << piece;
        EXPECT_EQ(readAll(dir.file("empty.gz"), piece), "") << piece;
    }
}

TEST(InputStream, DamagedOrCutGzipIsAnErrorNamingTheFile) {
    const std::string text = longText();
    const std::string gz = gzipped(text);
    std::string flipped = gz;
    flipped[gz.size() / 2] = static_cast<char>(flipped[gz.size() / 2] ^ 0x55);
    std::string bad_crc = gz;
    bad_crc[gz.size() - 6] = static_cast<char>(bad_crc[gz.size() - 6] ^ 1);
    const std::string cases[] = {
        gz.substr(0, 2),              // the magic bytes only
        gz.substr(0, 10),             // the header only
        gz.substr(0, gz.size() / 2),  // cut in the data
        gz.substr(0, gz.size() - 4),  // cut in the trailer
        gz.substr(0, gz.size() - 1),
        flipped,                // damaged data
        bad_crc,                // a CRC that does not match
        gz + "\n",              // bytes after the last member that are not gzip
        gz + gz.substr(0, 30),  // a second member cut short
        gz + std::string(40, 'x'),
    };
    TempDir dir;
    const std::string name = dir.file("locus.t");
    for (const std::string& c : cases) {
        writeFile(name, c);
        EXPECT_EQ(errorReading(name), "File " + name + " is not a complete gzip file (damaged or cut short)")
            << c.size() << " of " << gz.size() << " bytes";
    }
}

}  // namespace
