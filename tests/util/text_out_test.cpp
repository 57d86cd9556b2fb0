#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "util/text_out.hpp"

namespace qesta::test {
namespace {

// A stream whose writes take a while, so that parts pile up behind the writer.
class SlowBuffer : public std::stringbuf {
protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        return std::stringbuf::xsputn(s, n);
    }
};

// Lines of many lengths, the text passed on in parts of about 1 MB: the stream gets them
// whole and in order, written at once or aside; spilled, flushed, spilled again and
// flushed, and left to the destructor (as when a run stops half-way).
TEST(Threads, TextOutPassesOnEveryPartInOrder) {
    for (const bool aside : {false, true}) {
        for (const bool flushed : {true, false}) {
            SlowBuffer buffer;
            std::ostream stream(&buffer);
            std::string expected;
            {
                TextOut out(&stream, aside);
                for (int round = 0; round < 2; ++round) {
                    for (int line = 0; line < 15000; ++line) {
                        const std::string text = std::to_string(round) + ":" + std::to_string(line) +
                                                 std::string(static_cast<size_t>(line % 397), 'x') + "\n";
                        out.text() += text;
                        expected += text;
                        out.spill();
                    }
                    if (flushed || round == 0)
                        out.flush();
                }
                if (flushed) {
                    EXPECT_EQ(buffer.str(), expected) << aside;
                }
            }
            EXPECT_TRUE(flushed || buffer.str().size() < expected.size()) << aside;  // the rest was never passed on
            EXPECT_EQ(expected.compare(0, buffer.str().size(), buffer.str()), 0) << aside << flushed;
        }
    }
}

// Without a stream the text stays whole.
TEST(Threads, TextOutWithoutAStreamKeepsTheText) {
    TextOut out(nullptr, true);
    out.text() = std::string(3 << 20, 'a');
    out.spill();
    out.flush();
    EXPECT_EQ(out.text().size(), size_t(3) << 20);
}

}  // namespace
}  // namespace qesta::test
