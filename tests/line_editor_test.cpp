// The line editor: key scripts and the buffers and cursor columns they leave.
#include "command/command.h"
#include "selection_fixture.h"

#include "console/console.h"
#include "console/messages.h"
#include "core/run_state.h"
#include "core/search_options.h"
#include "platform/platform.h"
#include "stored_screen.h"

namespace {

const std::string LEFT("\0K", 2), RIGHT("\0M", 2), INS("\0R", 2), DEL("\0S", 2), HOME("\0G", 2);

std::string times(const std::string& keys, int n)
{
    std::string out;
    for (int i = 0; i < n; i++) out += keys;
    return out;
}

std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

struct EditCase {
    std::string text;     // UTF-8
    int cursorAtStart;
    std::string keys;     // UTF-8 where it types text
    std::string result;   // UTF-8
    int column;           // of the cursor when the last key came
    int rc;
};

class LineEditorTest : public SelectionTest {};

TEST_F(LineEditorTest, KeyScripts)
{
    const std::string x79(79, 'x');
    const EditCase cases[] = {
        // Start: trailing blanks, the appended blank, the cursor.
        {"A:", 0, "\r", "A:", 3, 0},
        {"ab", 1, "\r", "ab", 2, 0},
        {"abc   ", 0, "\r", "abc ", 5, 0},
        {"    ", 0, "\r", " ", 2, 0},
        {" ab", 0, "\r", " ab ", 5, 0},
        {"", 1, "x\r", "x", 2, 0},
        {x79, 0, "\r", x79 + " ", 80, 0},
        {"  README.TXT", 1, "vi \r", " vi  README.TXT ", 5, 0},
        // Deleting at the ends does nothing.
        {"abc", 1, LEFT + "\b\r", "abc ", 1, 0},
        {"abc", 0, DEL + "\x03\r", "abc ", 5, 0},
        {"abc", 1, DEL + "\r", "ac ", 2, 0},
        {"abc", 1, "\x03\r", "ac ", 2, 0},
        {"abcd", 0, "\b\b\r", "abc", 4, 0},
        // Double-byte characters move and go in one step.
        {"日本語", 0, LEFT + LEFT + "\r", "日本語 ", 5, 0},
        {"日本語", 0, LEFT + LEFT + "\b\r", "日語 ", 3, 0},
        {"日本語", 0, times(LEFT, 4) + DEL + "\r", "本語 ", 1, 0},
        {"日本語", 0, times(LEFT, 4) + RIGHT + RIGHT + "x\r", "日本x語 ", 6, 0},
        {"日本語", 0, times(LEFT, 4) + times(RIGHT, 4) + "\r", "日本語 ", 8, 0},
        {"日本語", 0, times(LEFT, 4) + times(RIGHT, 5) + "\r", "日本語  ", 9, 0},
        {"ab", 1, "日\r", "a日b", 4, 0},
        // A trail byte in the lead-byte range is not taken for a lead byte.
        {"ゃa", 0, LEFT + LEFT + "\r", "ゃa ", 3, 0},
        {"ゃa", 0, LEFT + LEFT + "\b\r", "a ", 1, 0},
        // Right extends the text with blanks up to 79 bytes.
        {"abc", 0, times(RIGHT, 80) + "\r", "abc" + std::string(76, ' '), 80, 0},
        {"abc", 1, "\x0c\r", "abc ", 3, 0},
        // The 79-byte limit.
        {x79, 0, "y\r", x79, 80, 0},
        {std::string(78, 'x') + "z", 1, "y\r", "xy" + std::string(77, 'x'), 3, 0},
        {std::string(77, 'x') + "日", 1, "y\r", "xy" + std::string(76, 'x') + " ", 3, 0},
        // Insert and overwrite.
        {"abc", 1, INS + "XY\r", "aXY ", 4, 0},
        {"abc", 1, "\x02XY\r", "aXY ", 4, 0},
        {"abc", 1, "\x01RXY\r", "aXY ", 4, 0},
        {"ab", 0, INS + "cd\r", "abcd", 5, 0},
        {"abc", 1, INS + INS + "X\r", "aXbc ", 3, 0},
        // Keys without a meaning; a plain 1 starts a two-byte key.
        {"abc", 0, "\t\n\x1f" + HOME + "\x01G\r", "abc ", 5, 0},
        // Esc cancels, but the buffer holds what was typed.
        {"abc", 0, "d\x1b", "abc d", 6, 1},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.text) << " keys "
                                        << testing::PrintToString(c.keys));
        headlessStart(25, 3);
        char buffer[130];
        snprintf(buffer, sizeof buffer, "%s", utf8ToCp932(c.text).c_str());
        RunState = c.rc == 0 ? RUN_ABORTED : RUN_OK;
        showEditPrompt();
        int rc = -1;
        EXPECT_TRUE(withKeys(utf8ToCp932(c.keys), [&] { rc = editLine(buffer, c.cursorAtStart); }));
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(RunState, c.rc == 0 ? RUN_OK : RUN_ABORTED);
        EXPECT_EQ(buffer, utf8ToCp932(c.result));
        EXPECT_EQ(headlessCursorColumn(), c.column);
        EXPECT_EQ(headlessCursorRow(), 2);
        EXPECT_EQ(headlessCursorShape(), 0);
        EXPECT_EQ(row(2), rtrim(c.result.substr(0, 79)));
        EXPECT_EQ(headlessKeysLeft(), 0);
    }
}

TEST_F(LineEditorTest, PromptAndCursorShapes)
{
    searchOptions.optBeep = 1;
    showEditPrompt();
    EXPECT_TRUE(headlessScreenIs("line_editor/edit_prompt"));
    EXPECT_EQ(headlessBellCount(), 1);
    conGotoXY(78, 1);
    conPuts("Z");
    conGotoXY(1, 2);

    char buffer[130] = "abc";
    EXPECT_FALSE(withKeys("", [&] { editLine(buffer, 0); }));
    EXPECT_EQ(headlessCursorShape(), 3);
    EXPECT_EQ(headlessAttr(1, 2), ATTR_VALUE);
    conGotoXY(1, 2);
    EXPECT_FALSE(withKeys(INS, [&] { editLine(buffer, 0); }));
    EXPECT_EQ(headlessCursorShape(), 1);
    EXPECT_TRUE(headlessScreenIs("line_editor/edit_prompt_redrawn"));   // the Z is blanked
    EXPECT_EQ(headlessCursorColumn(), 5);
    EXPECT_EQ(headlessCursorRow(), 2);
    conGotoXY(1, 2);
    EXPECT_FALSE(withKeys(INS + INS, [&] { editLine(buffer, 0); }));
    EXPECT_EQ(headlessCursorShape(), 3);
}

// The row is rewritten after each of the two bytes of a typed double-byte
// character: between them the line ends in a lone lead byte, which must not
// pair with the first byte of the next rewrite.
TEST_F(LineEditorTest, ADoubleByteCharacterTypedAtTheEndKeepsTheLineInPlace)
{
    showEditPrompt();
    char buffer[130] = "J:ab";
    const std::string so = utf8ToCp932("ソ");   // 83 5C
    EXPECT_FALSE(withKeys(so, [&] { editLine(buffer, 0); }));
    EXPECT_EQ(row(2), "J:ab ソ");
    EXPECT_EQ(headlessCursorColumn(), 8);
}

}  // namespace
