#include "util/chars.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qesta::test {
namespace {

// Every four characters drawn from digits and the bytes around them (and
// beyond ASCII, where carries could reach the next byte) read as one by one.
TEST(LeadingDigits4, CountsAndReadsAsDigitByDigit) {
    const std::string bytes = std::string("/09:(),.eE+-") + "\x00\x7f\x80\xb9\xba\xff";
    const size_t n = bytes.size();
    for (size_t code = 0; code < n * n * n * n; ++code) {
        char text[4];
        for (size_t i = 0, rest = code; i < 4; ++i, rest /= n)
            text[i] = bytes[rest % n];
        unsigned digits = 0;
        unsigned number = 0;
        while (digits < 4 && isDigit(text[digits]))
            number = number * 10 + static_cast<unsigned>(text[digits++] - '0');
#if !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        digits = 4;  // read digit by digit by the caller
#endif
        unsigned value = 12345;
        const unsigned read = leadingDigits4(text, value);
        ASSERT_EQ(read, digits) << std::string(text, 4);
        if (digits >= 1 && digits <= 3)
            ASSERT_EQ(value, number) << std::string(text, 4);
        else
            ASSERT_EQ(value, 12345u) << std::string(text, 4);
    }
}

}  // namespace
}  // namespace qesta::test
