// Console mode, the PC-98 key remapping, bar attributes, header, prompt window,
// eraseBack and the bell, on the headless console.
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "core/search_options.h"
#include "driver/driver.h"
#include "harness.h"
#include "platform/platform.h"
#include "stored_screen.h"

namespace {

// Tests go through start() first, then run a core routine and read its effect back from the
// headless console: attribute, cursor, key definitions, bell count or the whole screen.
class ConventionsTest : public ZekTest {
protected:
    // Can be called again within one test, as the table loops do for each mode. The full window
    // comes last, so a test begins with all rows in reach.
    void start(int rows, int mode)
    {
        headlessStart(rows, mode);
        resetState();
        conWindow(1, 1, 80, rows);
    }

    // The explicit length keeps zero bytes in the string, so a comparison covers all six bytes and
    // not just the text before the first zero.
    static std::string keyDef(int key)
    {
        unsigned char def[6];
        headlessPc98KeyDef(key, def);
        return std::string(reinterpret_cast<char*>(def), 6);
    }

    static int currentAttr()
    {
        ConTextInfo info;
        conTextInfo(&info);
        return info.attribute;
    }
};

// The list gets the screen's rows less four: 25 gives 21, 20 gives 16, 40 gives 36. The pc98
// column picks which pair of bar attributes is expected.
TEST_F(ConventionsTest, ModeAndListRows)
{
    struct Case {
        int rows, mode;
        int listRows, pc98;
    } cases[] = {
        {25, 3, 21, 0}, {20, 3, 16, 0},
        {25, 0x50, 21, 1}, {20, 0x51, 16, 1}, {25, 0x52, 21, 1},
        {25, 0x53, 21, 0},   // not a PC-98 text mode
        {25, 0x54, 21, 1}, {25, 0x55, 21, 1}, {25, 0x56, 21, 1}, {25, 0x57, 21, 0},
        {40, 3, 36, 0},
    };
    for (const Case& c : cases) {
        start(c.rows, c.mode);
        initConsoleMode();
        EXPECT_EQ(listRows, c.listRows) << c.rows << "/" << c.mode;
        // The bars take the colours of the machine.
        setHighlightAttr();
        EXPECT_EQ(currentAttr(), c.pc98 ? ATTR_HIGHLIGHT_PC98 : ATTR_HIGHLIGHT_IBM) << c.rows << "/" << c.mode;
        setPromptAttr();
        EXPECT_EQ(currentAttr(), c.pc98 ? ATTR_PROMPT_PC98 : ATTR_PROMPT_IBM) << c.rows << "/" << c.mode;
        restoreKeyDefs();
        // Checked after both init and restore: outside the PC-98 modes neither may read or write a
        // key definition. A PC-98 case runs just before 0x53, so start() has to clear the count.
        if (!c.pc98) { EXPECT_EQ(headlessKeyDefCalls(), 0) << c.mode; }
    }
}

TEST_F(ConventionsTest, Pc98KeysAreRemappedAndGivenBackInStrictAlternation)
{
    start(25, 0x50);
    // Taken before initConsoleMode() replaces the definitions; this is what each restore must
    // bring back.
    std::string before[8];
    for (int i = 0; i < 8; i++) before[i] = keyDef(0x15 + i);

    // Init has to get each key before setting it ("G15 S15 G16 S16 ..."), or the old definition
    // would be lost. Restore only sets ("S15 S16 ...").
    std::string expectedInit, expectedRestore;
    for (int key = 0x15; key <= 0x1C; key++) {
        char word[16];
        snprintf(word, sizeof word, "G%X S%X ", key, key);
        expectedInit += word;
        snprintf(word, sizeof word, "S%X ", key);
        expectedRestore += word;
    }
    // The letters are IBM extended scan codes in key order from 0x15: 'I' is 73 (PgUp), 'Q' 81
    // (PgDn), then Ins, Del, Up, Left, Right and Down.
    const char scanCodes[] = "IQRSHKMP";

    // The second round shows that init saves the original definitions again after a restore, not
    // the remapped ones.
    for (int round = 0; round < 2; round++) {
        initConsoleMode();
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(keyDef(0x15 + i), std::string("\x01") + scanCodes[i] + std::string(4, '\0'))
                << round << " key " << i;
        // ROLL UP now reads as PgUp does: a prefix and 73.
        headlessPc98Key(0x15);
        EXPECT_EQ(conGetKey(), 1);
        EXPECT_EQ(conGetKey(), 73);

        restoreKeyDefs();
        for (int i = 0; i < 8; i++) EXPECT_EQ(keyDef(0x15 + i), before[i]) << round << " key " << i;
    }
    // The log has no blank at its end, while every expected piece does.
    std::string log = headlessKeyDefLog() + " ";
    std::string round = expectedInit + expectedRestore;
    EXPECT_EQ(log, round + round);
    // Each round makes 8 gets and 8 sets in init and 8 sets in restore.
    EXPECT_EQ(headlessKeyDefCalls(), 2 * 24);
}

TEST_F(ConventionsTest, RollUpGivesItsOwnStringAfterRestoring)
{
    start(25, 0x50);
    unsigned char own[6] = {'R', 'U', 0, 0, 0, 0};
    pc98SetKeyDef(0x15, own);
    initConsoleMode();
    restoreKeyDefs();
    headlessPc98Key(0x15);
    EXPECT_EQ(conGetKey(), 'R');
    EXPECT_EQ(conGetKey(), 'U');
}

TEST_F(ConventionsTest, BarAttributesPerMachine)
{
    // The values are written out here, so a changed ATTR_ constant is noticed; the mode test
    // compares with the constants themselves.
    for (int mode : {3, 0x50}) {
        start(25, mode);
        initConsoleMode();
        setHighlightAttr();
        EXPECT_EQ(currentAttr(), mode == 3 ? 0xB0 : 0x20B);
        setPromptAttr();
        EXPECT_EQ(currentAttr(), mode == 3 ? 0xE0 : 0x20E);
        restoreKeyDefs();
    }
}

TEST_F(ConventionsTest, HeaderLeavesRowThreeBlankAndTheCursorOnRowFive)
{
    start(25, 3);
    // Text left in the top rows would show in the stored screen if the header failed to clear it.
    conPuts("old text on row one\r\nrow two\r\nrow three");
    initConsoleMode();
    drawHeader();
    EXPECT_TRUE(headlessScreenIs("conventions/header"));
    EXPECT_EQ(headlessCursorRow(), 5);
    EXPECT_EQ(headlessCursorColumn(), 1);
}

TEST_F(ConventionsTest, PromptLineIsTheClearedTopTwoRows)
{
    start(25, 3);
    conPuts("one\r\ntwo\r\nthree");
    openPromptLine();
    EXPECT_TRUE(headlessScreenIs("conventions/prompt_line"));
    ConTextInfo info;
    conTextInfo(&info);
    EXPECT_EQ(info.winLeft, 1);
    EXPECT_EQ(info.winTop, 1);
    EXPECT_EQ(info.winRight, 80);
    EXPECT_EQ(info.winBottom, 2);
    EXPECT_EQ(headlessCursorRow(), 1);
    EXPECT_EQ(headlessCursorColumn(), 1);
}

TEST_F(ConventionsTest, EraseBackBlanksThePromptBehindTheCursor)
{
    start(25, 3);
    conGotoXY(1, 3);
    conPuts("ab");
    conPuts("123456789012345678901234");
    // "ab" and 24 digits leave the cursor in column 27; going back 24 puts it in column 3, just
    // behind "ab".
    eraseBack(24);
    EXPECT_EQ(headlessCursorColumn(), 3);
    EXPECT_EQ(headlessCursorRow(), 3);

    // Too near the left edge: the first move is ignored, the blanks go from the
    // cursor onward and the cursor comes back to where it stood.
    conGotoXY(1, 4);
    conPuts("abcdefghijklmnopqrstuvwxyz");
    conGotoXY(5, 4);
    // Ten back from column 5 would be column -5. The blanks therefore cover columns 5 to 14, 'e'
    // to 'n', and the way back from column 15 ends at 5.
    eraseBack(10);
    EXPECT_EQ(headlessCursorColumn(), 5);
    // Row 3 holds "ab", row 4 "abcd", ten blanks and "opqrstuvwxyz".
    EXPECT_TRUE(headlessScreenIs("conventions/erase_back"));
}

TEST_F(ConventionsTest, BellOnlyWithOptionB)
{
    start(25, 3);
    ringBell();
    EXPECT_EQ(headlessBellCount(), 0);
    searchOptions.optBeep = 1;
    ringBell();
    EXPECT_EQ(headlessBellCount(), 1);
    // The bell must not leave a character on the screen.
    EXPECT_TRUE(headlessScreenIs("blank"));
}

}  // namespace
