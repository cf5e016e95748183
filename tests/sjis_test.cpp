// Cutting Shift-JIS texts: the one rule every screen and stored text uses.
#include <gtest/gtest.h>

#include <cstring>

#include "core/sjis.h"

namespace {

TEST(SjisCut, NeverEndsInsideADoubleByteCharacter)
{
    struct Case {
        const char* text;
        size_t limit;
        size_t expected;
    } cases[] = {
        {"ABC", 5, 3},                      // fits whole
        {"ABCDEF", 4, 4},
        {"AB\x88\x9F", 3, 2},               // the pair would straddle the limit
        {"AB\x88\x9F" "C", 4, 4},
        {"A\xFD\x40" "B", 2, 1},            // 0xFD is a lead byte
        {"A\xFF\x40" "B", 2, 2},            // 0xFF is not
        {"A\xB1\xB2" "B", 2, 2},            // half-width katakana are single bytes
        {"\x88\x9F\x88\x9F\x88", 4, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sjisCut(c.text, strlen(c.text), c.limit), c.expected) << c.text << " / " << c.limit;
}

TEST(SjisCut, ALeadByteBeforeTheEndStandsAlone)
{
    EXPECT_EQ(sjisCharWidth("A\x88", 1), 1u);
    EXPECT_EQ(sjisCharWidth("A\x88\x9F", 1), 2u);
    // A cut stops at the terminating zero even when the length says more.
    const char text[] = "AB\0CDEF";
    EXPECT_EQ(sjisCut(text, 7, 5), 2u);
}

}  // namespace
