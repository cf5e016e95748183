// The codeset names zek and zek-lha both go by.
#include <gtest/gtest.h>

#include "core/codesets.h"

namespace {

// Checks how codeset names sort into the Shift-JIS family, plain ASCII or neither, by running a
// table of them through isShiftJisFamily and isAsciiCodeset. A null or empty name counts as ASCII.
TEST(Codesets, ShiftJisFamilyAndAsciiNames)
{
    struct Case {
        const char* codeset;
        bool shiftJis;
        bool ascii;
    } cases[] = {
        {"SHIFT_JIS", true, false}, {"sjis", true, false},       {"CP932", true, false},
        {"MS932", true, false},     {"csShiftJIS", true, false}, {"WINDOWS-31J", true, false},
        {"EUC-JP", false, false},   {"UTF-8", false, false},     {"ANSI_X3.4-1968", false, true},
        {"US-ASCII", false, true},  {"", false, true},           {nullptr, false, true},
    };
    for (const Case& c : cases) {
        // Gives the null case a readable name in the failure message.
        const char* shown = c.codeset ? c.codeset : "(none)";
        EXPECT_EQ(isShiftJisFamily(c.codeset), c.shiftJis) << shown;
        EXPECT_EQ(isAsciiCodeset(c.codeset), c.ascii) << shown;
    }
}

}  // namespace
