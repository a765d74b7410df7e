/*
 * Checks the text that format writes into a caller's buffer, both the conversions with their
 * padding and the cut when the text does not fit.
 */
#include <gtest/gtest.h>

#include <string>

#include "rt/format.h"

namespace {

TEST(Format, Conversions) {
    char text[64];
    struct Case {
        std::string expected;
        uint16_t n;
    };
    format(text, sizeof text, "%c|%s|%d|%u|%x|%X", 'A', "bc", -42, 65535u, 0xbeefu, 0xbeefu);
    EXPECT_STREQ(text, "A|bc|-42|65535|beef|BEEF");
    // The sign counts towards the width, so -42 in %05d gives -0042.
    format(text, sizeof text, "[%5d][%-5d][%05d][%-6s][%6s][%02X]", 42, 42, -42, "ab", "ab", 7u);
    EXPECT_STREQ(text, "[   42][42   ][-0042][ab    ][    ab][07]");
    // Both values need more than 16 bits, so the l must be honoured.
    format(text, sizeof text, "%lu %ld 100%%", 4000000000ul, -70000l);
    EXPECT_STREQ(text, "4000000000 -70000 100%");
}

TEST(Format, BoundedToTheBuffer) {
    char text[8];
    // The result counts the characters stored, 7, not the 10 that snprintf would return.
    uint16_t n = format(text, sizeof text, "%s", "0123456789");
    EXPECT_EQ(n, 7u);
    EXPECT_STREQ(text, "0123456");
    char tiny[1];
    format(tiny, sizeof tiny, "%d", 12345);
    EXPECT_STREQ(tiny, "");
}

}  // namespace
