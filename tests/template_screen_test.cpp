// The template screen: the cells, the notice, the edits it accepts and rejects.
#include "command/command.h"
#include "selection_fixture.h"

#include "console/console.h"
#include "console/messages.h"
#include "core/run_state.h"
#include "stored_screen.h"

namespace {

// The lengths are given because the strings begin with a zero byte: an extended key is 0 followed
// by its scan code, K for Left and S for Del.
const std::string LEFT("\0K", 2), DEL("\0S", 2);

std::string times(const std::string& keys, int n)
{
    std::string out;
    for (int i = 0; i < n; i++) out += keys;
    return out;
}

std::string title() { return std::string(MSG_TITLE).substr(0, strlen(MSG_TITLE) - 2); }

class TemplateScreenTest : public SelectionTest {
protected:
    // `keys` is written in UTF-8 and must also contain the key that leaves the template screen. No
    // key may be left over, so a screen that closes too early fails here.
    void show(const std::string& keys)
    {
        drawHeader();
        EXPECT_TRUE(withKeys(utf8ToCp932(keys), editTemplates)) << screen();
        EXPECT_EQ(headlessKeysLeft(), 0);
    }
};

TEST_F(TemplateScreenTest, WithoutConfigurationEveryCellIsItsLetterAndColon)
{
    show("\r");
    EXPECT_TRUE(headlessScreenIs("template_screen/unconfigured"));
    for (int r = 3; r <= 10; r++) EXPECT_EQ(attrs(r, 1, 80).find('H'), std::string::npos) << r;
    EXPECT_EQ(headlessAttr(41, 9), ATTR_NOTICE);
    // The top of the screen stays; the window is the template screen's.
    EXPECT_EQ(headlessCursorRow(), 10);
    EXPECT_EQ(headlessCursorColumn(), 1);
}

TEST_F(TemplateScreenTest, CellsHighlightTheProgramWord)
{
    setTemplate(4, "E: vi ZEK-FILENAME");
    setTemplate(5, "F:ABCDEFGHIJKLMNOPQ more");
    setTemplate(6, "G:view ZEK-FILENAME");
    setTemplate(7, utf8ToCp932("H:日本語エディタ ZEK"));
    // The single-byte "a" moves the double-byte characters to bytes 4-5 up to 18-19, so a cut
    // after an even number of bytes falls inside one of them.
    setTemplate(8, utf8ToCp932("I:aあいうえおかきく"));
    show("\r");
    // Row 4 holds E to H, each program word highlighted. In row 5 a
    // double-byte character cut by the cell's end becomes a blank.
    EXPECT_TRUE(headlessScreenIs("template_screen/program_words"));
}

// One edit of one cell: `slot` counts from 0 for A, and `after` equals `before` where the edit
// must be refused.
struct EditCase {
    const char* name;
    int slot;
    std::string before;
    std::string keys;      // the letter, the editing, Enter or Esc
    std::string after;
};

TEST_F(TemplateScreenTest, EditsAreAcceptedOnlyInTheirOwnForm)
{
    // The line being edited is the template plus one blank, with the cursor behind it. For "C:old
    // " four backspaces leave "C:", six LEFTs reach the letter, five the colon, and four the place
    // after the colon. A refused edit leaves the slot as it was, even when the old text had the
    // wrong letter.
    const EditCase cases[] = {
        {"lower-case key edits C", 2, "C:old", "c" + times("\b", 4) + "new\r", "C:new"},
        {"upper-case key", 2, "C:old", "C" + times("\b", 4) + "new\r", "C:new"},
        {"lower-case c and colon", 2, "C:old", "c" + times(LEFT, 6) + DEL + "c\r", "C:old"},
        {"cleared to letter and colon", 3, "D:abc", "d" + times("\b", 4) + "\r", "D:"},
        {"blank after the colon", 3, "D:abc", "d" + times(LEFT, 4) + " \r", "D:abc"},
        {"other letter", 3, "D:abc", "d" + times(LEFT, 6) + DEL + "E\r", "D:abc"},
        {"no colon", 3, "D:abc", "d" + times(LEFT, 5) + DEL + ";\r", "D:abc"},
        {"Esc", 3, "D:abc", "dx\x1b", "D:abc"},
        {"trailing blanks", 7, "H:ls", "h   \r", "H:ls"},
        {"Japanese text", 7, "H:ls", "h日本\r", "H:ls 日本"},
        {"wrong letter kept", 0, "B:cmd", "a\r", "B:cmd"},
        {"wrong letter corrected", 0, "B:cmd", "a" + times(LEFT, 6) + DEL + "A\r", "A:cmd"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh screen for each case, so that rows drawn by the one before cannot satisfy the
        // checks.
        headlessStart(25, 3);
        setTemplate(c.slot, c.before);
        // Set beforehand and checked afterwards: neither an accepted edit nor Esc in the editor
        // may change the run state.
        RunState = RUN_ABORTED;
        // The case's own last key ends the edit; the added Enter leaves the template screen.
        show(c.keys + "\r");
        EXPECT_EQ(CommandTable[c.slot], utf8ToCp932(c.after));
        EXPECT_EQ(RunState, RUN_ABORTED);
        // The edit prompt's rows hold the banner and the rule again.
        EXPECT_EQ(headlessRow(1), title());
        EXPECT_EQ(row(2), std::string(79, '='));
        // Four cells of 20 columns to a row, from row 3 on: slot 7 is at row 4, column 61.
        int r = 3 + c.slot / 4, col = 1 + c.slot % 4 * 20;
        EXPECT_EQ(headlessRow(r).substr(col - 1, c.after.size()), utf8ToCp932(c.after));
    }
}

TEST_F(TemplateScreenTest, NonLetterKeysLeave)
{
    // The last key is a lone zero byte, given with its length because the plain literal would make
    // an empty string.
    for (const std::string& key : std::vector<std::string>{"\r", "\x1b", "1", ",", std::string("\0", 1)}) {
        headlessStart(25, 3);
        headlessKeys(key);
        editTemplates();
        EXPECT_EQ(headlessKeysLeft(), 0);
    }
}

}  // namespace

namespace {

// The whole program, twice: an edit lasts for its run only.
TEST_F(TemplateScreenTest, EditsAreGoneAfterTheProgramEnds)
{
    std::string cfg = "A:echo one ZEK-FILENAME\r\n";
    for (char letter = 'B'; letter <= 'Z'; letter++) cfg += std::string(1, letter) + ":\r\n";
    writeFile("ZEK.CFG", cfg);
    writeFile("DOC/README.TXT", "x");
    // Enter passes the opening screen and "," opens the templates. The line is 23 characters and a
    // blank, so 17 backspaces leave "A:echo " for "two". One Enter accepts the edit, the next
    // leaves the templates, and the last three keys end the program.
    headlessKeys("\r" ",a" + times("\b", 17) + "two\r" "\r" "\x1b\r\x1b");
    EXPECT_EQ(run({"C:\\DOC", "*.TXT"}), 1);
    EXPECT_EQ(headlessKeysLeft(), 0);
    ASSERT_NE(CommandTable[0], nullptr);
    EXPECT_STREQ(CommandTable[0], "A:echo two");
    EXPECT_EQ(readFile("ZEK.CFG"), cfg);

    // The second run opens the templates and leaves them without an edit, so slot 0 must come from
    // the unchanged file again.
    headlessStart(25, 3);
    headlessKeys("\r" ",\r" "\x1b\r\x1b");
    EXPECT_EQ(run({"C:\\DOC", "*.TXT"}), 1);
    EXPECT_STREQ(CommandTable[0], "A:echo one ZEK-FILENAME");
    EXPECT_EQ(readFile("ZEK.CFG"), cfg);
}

}  // namespace
