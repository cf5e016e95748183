// The selection loop: moving through pages, choosing the component, the keys
// that run templates, the quit confirmation and the final prompt.
#include <unistd.h>

#include "command/command.h"
#include "console/console.h"
#include "core/result_store.h"
#include "core/run_state.h"
#include "core/search_options.h"
#include "core/selection.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "select/select.h"
#include "selection_fixture.h"

#include "console/messages.h"
#include "stored_screen.h"

namespace {

// Drives runSelection on the headless console with scripted keys and checks the resulting screen,
// the selection state and the DOS drive and directory. Most tests fill the result store, let
// browse play keys until the script runs out, and then read the screen left at that last wait.
// Tests that leave the selection screen queue a complete key script and call runSelection
// directly, and one goes through the whole program with run. The store, templates, selection and
// RunState are shared globals, so loops over cases call resetState and headlessStart before
// filling the store again.
class SelectionLoopTest : public SelectionTest {
protected:
    // Plain files F1.TXT ... in directories C:\D1 ...
    void fill(int count)
    {
        // The number in the directory equals the entry number, so the path line alone tells which
        // entry is current: C:\D22 is entry 22.
        for (int i = 1; i <= count; i++)
            addResult(entry({"F" + std::to_string(i) + ".TXT"}), "C:\\D" + std::to_string(i));
    }

    // Runs the selection screen until the script is used up.
    void browse(const std::string& keys)
    {
        // withKeys returns false when the selection asks for a key the script lacks. A true result
        // means runSelection returned, so an early exit fails the test here.
        EXPECT_FALSE(withKeys(keys, runSelection)) << "the selection screen was left";
    }

    // The screen row of the current entry: the one whose text is coloured.
    static int currentRow() { return currentRowIn(25); }
    // Returns -1 if no row is coloured and -2 if more than one is, so a highlight left behind by a
    // move fails the row comparison too. Column 7 is the first column of the entry text, after the
    // five-digit number and its colon.
    static int currentRowIn(int rows)
    {
        int found = -1;
        for (int r = 5; r <= rows; r++) {
            if (headlessAttr(7, r) == ATTR_NORMAL) continue;
            if (found != -1) return -2;
            found = r;
        }
        return found;
    }

    // Every slot holds a template that names its letter.
    void nameTemplates()
    {
        // The echoed letter shows which template ran, and the placeholder shows which name was put
        // into it: G on F2.TXT gives "echo G F2.TXT".
        for (int i = 0; i < TEMPLATE_COUNT; i++) {
            std::string letter(1, char('A' + i));
            setTemplate(i, letter + ":echo " + letter + " " PLACEHOLDER);
        }
    }

    std::string pathLine() { return row(3); }
};

std::string times(const std::string& keys, int n)
{
    std::string out;
    for (int i = 0; i < n; i++) out += keys;
    return out;
}

// Extended keys are a zero byte followed by a second byte. The explicit length 2 is needed because
// a plain C string would end at the zero.
const std::string DOWN("\0P", 2), UP("\0H", 2), LEFT("\0K", 2), RIGHT("\0M", 2);
const std::string PGUP("\0I", 2), PGDN("\0Q", 2);

// The two expected values depend on each other: on 25 rows the list takes rows 5 to 25, so row is
// 5 + (number - 1) % 21. Entry 30 stands in row 13 and entry 42 in row 25.
struct MoveCase {
    int count;
    std::string keys;
    int number;   // the current entry afterwards
    int row;      // its screen row
};

TEST_F(SelectionLoopTest, MovesByEntryAndByPage)
{
    // A page key goes to the first entry of the other page and does not keep the row: in the
    // 30-result cases "7222" reaches entry 25, and "9" then gives entry 1, not 4. Moves by one
    // entry cross the page border, from 21 to 22 and back, and stop at the last result.
    const MoveCase cases[] = {
        // A single result: forward moves do nothing, backward ones redraw.
        {1, "2", 1, 5}, {1, "7", 1, 5}, {1, DOWN + PGUP, 1, 5}, {1, "8", 1, 5}, {1, "9", 1, 5},
        // 42 results on pages of 21.
        {42, "7", 22, 5}, {42, "77", 22, 5}, {42, PGUP + PGUP, 22, 5},
        {42, times("2", 20), 21, 25}, {42, times("2", 21), 22, 5}, {42, times(DOWN, 21), 22, 5},
        {42, times("2", 21) + "8", 21, 25}, {42, times(" ", 21) + UP, 21, 25},
        {42, "7" + times("2", 20), 42, 25}, {42, "7" + times("2", 21), 42, 25},
        {42, "5", 1, 5}, {42, "22" + std::string("\x0b"), 2, 6}, {42, "\n\n", 3, 7},
        // 30 results: the second page holds 22 to 30.
        {30, "7", 22, 5}, {30, "7222" "9", 1, 5}, {30, "7222" + PGDN, 1, 5},
        {30, "2222" "7", 22, 5}, {30, "7" "9" "9", 1, 5}, {30, "7" + times("2", 8), 30, 13},
        {30, "7" + times("2", 9), 30, 13},
        // Keys without a meaning.
        {42, "\t13", 1, 5}, {42, std::string("\0;", 2), 1, 5},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " results, keys " << testing::PrintToString(c.keys));
        resetState();
        headlessStart(25, 3);
        fill(c.count);
        browse(c.keys);
        EXPECT_EQ(currentRow(), c.row);
        char number[16];
        snprintf(number, sizeof number, "%5d:", c.number);
        EXPECT_EQ(row(c.row).substr(0, 6), number);
        EXPECT_EQ(pathLine(), " PATH:C:\\D" + std::to_string(c.number));
        // Zero-based index of the first entry on the current page: for entry 30, 29 / 21 * 21 is
        // 21, so row 5 must show number 22.
        int first = (c.number - 1) / 21 * 21;
        snprintf(number, sizeof number, "%5d:", first + 1);
        EXPECT_EQ(row(5).substr(0, 6), number);
        int last = std::min(first + 21, c.count);
        // Rows below the last entry must be blank, or text of a fuller page has stayed behind.
        // With 30 results, page two has 9 entries in rows 5 to 13, so rows 14 to 25 are checked.
        for (int r = 5 + last - first; r <= 25; r++) EXPECT_EQ(row(r), "") << "row " << r;
    }
}

TEST_F(SelectionLoopTest, ComponentKeysStopAtBothEnds)
{
    const std::string three = entry({"ARC.LZH", "INNER.LZH", "README.TXT"});
    // Level 1 is the outermost archive and the highest level the innermost file. Surplus presses
    // at an end are not saved up: "4446" stops at 1 and then goes to 2.
    const struct {
        std::string keys;
        int level;
    } cases[] = {
        {"", 3}, {"6", 3}, {RIGHT, 3}, {"4", 2}, {"44", 1}, {"444", 1}, {"4446", 2},
        {LEFT + LEFT + LEFT + LEFT, 1}, {"\b", 2}, {"\x06\x06", 1}, {"44\x0c", 2}, {"44\x07", 2},
        {"44" + RIGHT, 2},
        // Moving to another entry selects the innermost component again.
        {"44" "2", 2}, {"44" "2" "8", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        resetState();
        headlessStart(25, 3);
        addResult(three, "C:\\");
        // This second entry has only two components, so "442" must end at level 2, while going
        // back with "8" gives level 3 on the first entry.
        addResult(entry({"ARC.LZH", "README.TXT"}), "C:\\");
        browse(c.keys);
        EXPECT_EQ(selection.chainLevel, c.level);
    }
}

TEST_F(SelectionLoopTest, BackwardMovesOnASingleResultSelectTheInnermostComponentAgain)
{
    addResult(entry({"ARC.LZH", "README.TXT"}), "C:\\");
    browse("4");
    // The 24 columns are ARC.LZH filled to 13, the ">" in column 20 and the 10 letters of
    // README.TXT. Only the selected component has the highlight bar, its filling included; the
    // separator keeps the value colour.
    EXPECT_EQ(attrs(5, 7, 30), std::string(13, 'H') + "V" + std::string(10, 'V'));
    for (const std::string keys : {"42", "47", "48", "49"}) {
        resetState();
        headlessStart(25, 3);
        addResult(entry({"ARC.LZH", "README.TXT"}), "C:\\");
        browse(keys);
        // Forward keys find no further entry and leave level 1 alone, while backward keys redraw
        // the entry and so return to level 2.
        EXPECT_EQ(selection.chainLevel, keys == "42" || keys == "47" ? 1 : 2) << keys;
    }
}

TEST_F(SelectionLoopTest, KeysThatRunTemplates)
{
    const struct {
        std::string keys;
        char letter;
    } cases[] = {
        {"g", 'G'}, {"G", 'G'}, {"z", 'Z'},
        // Two-byte keys whose second byte is not a move act as that byte.
        {std::string("\0G", 2), 'G'},    // Home
        {std::string("\0O", 2), 'O'},    // End
        {std::string("\0A", 2), 'A'},    // F7 to F10
        {std::string("\0B", 2), 'B'},
        {std::string("\0C", 2), 'C'},
        {std::string("\0D", 2), 'D'},
        {std::string("\0R", 2), 'R'},    // Ins
        {std::string("\0S", 2), 'S'},    // Del
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        resetState();
        headlessStart(25, 3);
        nameTemplates();
        fill(3);
        // The leading "2" makes F2.TXT current, so the checks also show that the template gets the
        // current entry and not the first one.
        browse("2" + c.keys);   // the script ends in the command's editor
        EXPECT_EQ(row(2), std::string("  echo ") + c.letter + " F2.TXT");
        EXPECT_EQ(selection.selectedDir, std::string("C:\\D2"));
    }
}

TEST_F(SelectionLoopTest, Pc98InsAndDelRunTemplatesRAndS)
{
    for (const auto& c : {std::make_pair(0x17, 'R'), std::make_pair(0x18, 'S')}) {
        resetState();
        headlessStart(25, 0x50);
        nameTemplates();
        fill(2);
        headlessPc98Key(c.first);
        // The key is already queued by its PC-98 number, so the script added here is empty. The
        // run ends at the first wait after that key, in the editor of the command.
        EXPECT_FALSE(withKeys("", runSelection));
        EXPECT_EQ(row(2), std::string("  echo ") + c.second + " F1.TXT");
    }
    // The remapped arrows move.
    resetState();
    headlessStart(25, 0x50);
    fill(3);
    headlessPc98Key(0x1C);
    headlessPc98Key(0x1C);
    headlessPc98Key(0x19);
    EXPECT_FALSE(withKeys("", runSelection));
    EXPECT_EQ(pathLine(), " PATH:C:\\D2");
}

TEST_F(SelectionLoopTest, EnterRunsTheFileItself)
{
    fill(1);
    browse("\r");
    EXPECT_EQ(row(2), "  F1.TXT");
    // The cursor waits at the left of the line, not behind the name, so what is typed goes in
    // ahead of it.
    EXPECT_EQ(headlessCursorColumn(), 2);
}

TEST_F(SelectionLoopTest, TemplateScreenKeysAndTheRedrawAfterwards)
{
    for (const std::string& key : std::vector<std::string>{",", ".", "0", "?", std::string("\0?", 2)}) {
        SCOPED_TRACE(testing::PrintToString(key));
        resetState();
        headlessStart(25, 3);
        addResult(entry({"ARC.LZH", "README.TXT"}), "C:\\ARC");
        browse("4" + key);   // ends on the template screen
        EXPECT_TRUE(headlessScreenIs("selection/template_screen"));
    }
    // Leaving it redraws the list with the same component selected.
    resetState();
    headlessStart(25, 3);
    addResult(entry({"ARC.LZH", "README.TXT"}), "C:\\ARC");
    // The comma opens the template screen and Enter leaves it. Level 1 must survive this redraw,
    // unlike the redraw after a move to another entry.
    browse("4,\r");
    EXPECT_TRUE(headlessScreenIs("selection/after_template_screen"));
    EXPECT_EQ(selection.chainLevel, 1);
}

TEST_F(SelectionLoopTest, CommandKeepsTheSelectedComponent)
{
    nameTemplates();
    addResult(entry({"ARC.LZH", "README.TXT"}), "C:\\ARC");
    browse("4a\x1b");   // the command's editor is left with Esc
    EXPECT_EQ(selection.chainLevel, 1);
    EXPECT_EQ(attrs(5, 7, 30), std::string(13, 'H') + "V" + std::string(10, 'V'));
    // Esc in the editor gives up only that command and must not mark the run as aborted.
    EXPECT_EQ(RunState, RUN_OK);
}

TEST_F(SelectionLoopTest, EscThenAnotherKeyGoesOnBrowsing)
{
    // A second Esc declines as well; it does not confirm the first.
    for (const std::string answer : {"x", "\x1b", " "}) {
        resetState();
        headlessStart(25, 3);
        addResult(entry({"ARC.LZH", "README.TXT"}), "C:\\ARC");
        addResult(entry({"B.TXT"}), "C:\\B");
        browse("4\x1b" + answer);
        EXPECT_TRUE(headlessScreenIs("selection/quit_declined"));
        // Declining selects the innermost component again, so the step to level 1 made by "4" is
        // lost, whereas returning from a command editor keeps it.
        EXPECT_EQ(selection.chainLevel, 2);
        EXPECT_EQ(RunState, RUN_OK);
        // Browsing goes on.
        browse("2");
        // The earlier run was ended by the exception at the end of its script, so this is a new
        // runSelection call on the same store. It starts at the first entry, and "2" leads to the
        // second.
        EXPECT_EQ(pathLine(), " PATH:C:\\B");
    }
}

TEST_F(SelectionLoopTest, QuitPromptShowsTheQuestion)
{
    fill(1);
    browse("\x1b");
    EXPECT_TRUE(headlessScreenIs("selection/quit_prompt"));
}

TEST_F(SelectionLoopTest, FinalPromptChangesDriveAndDirectoryUnlessEsc)
{
    std::string dSub = dDir + "/SUB";
    ASSERT_EQ(system(("mkdir -p " + dSub).c_str()), 0);
    for (const std::string answer : {"\x1b", "x", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(answer));
        resetState();
        headlessStart(25, 3);
        ASSERT_EQ(dosChDir("C:\\"), 0);
        ASSERT_EQ(dosSetDrive(3), 0);
        fill(1);
        addResult(entry({"G.TXT"}), "D:\\SUB");
        // Selects the second entry, asks to quit, confirms with Enter and then answers the final
        // prompt.
        headlessKeys("2\x1b\r" + answer);
        runSelection();
        EXPECT_EQ(headlessKeysLeft(), 0);
        EXPECT_EQ(row(1), "カレント変更終了？：D:\\SUB");
        char dir[DOS_PATH_SIZE];
        ASSERT_EQ(dosGetCurDir(0, dir, sizeof dir), 0);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        if (answer == "\x1b") {
            EXPECT_EQ(RunState, RUN_ABORTED);
            EXPECT_EQ(dosGetDrive(), 3);
            EXPECT_EQ(std::string(dir), "C:\\");
        } else {
            EXPECT_EQ(RunState, RUN_OK);
            EXPECT_EQ(dosGetDrive(), 4);
            EXPECT_EQ(std::string(dir), "D:\\SUB");
            EXPECT_EQ(std::string(cwd), dSub);
        }
        // The chosen directory is recorded whatever the answer; only RunState tells whether the
        // change was made.
        EXPECT_EQ(std::string(selection.selectedDir), "D:\\SUB");
    }
}

TEST_F(SelectionLoopTest, FinalPromptTakesALowerCaseDriveLetter)
{
    ASSERT_EQ(system(("mkdir -p " + dDir + "/SUB").c_str()), 0);
    addResult(entry({"G.TXT"}), "d:\\SUB");
    headlessKeys("\x1b\rx");
    runSelection();
    EXPECT_EQ(dosGetDrive(), 4);
    char dir[DOS_PATH_SIZE];
    ASSERT_EQ(dosGetCurDir(0, dir, sizeof dir), 0);
    // The drive comes back as a capital letter although the entry holds a small one.
    EXPECT_EQ(std::string(dir), "D:\\SUB");
}

// The whole program: the directory chosen on leaving reaches ZEK_CD_FILE.
TEST_F(SelectionLoopTest, LeavingTheProgramWritesTheChosenDirectory)
{
    writeFile("DOC/SUB/README.TXT", "x");
    const std::string cdFile = root + "/cd";
    setenv("ZEK_CD_FILE", cdFile.c_str(), 1);
    for (const auto& c : {std::make_pair("x", 0), std::make_pair("\x1b", 1)}) {
        SCOPED_TRACE(testing::PrintToString(c.first));
        headlessStart(25, 3);
        // Enter answers the start prompt of the search, Esc and Enter leave the selection, and the
        // last key answers the final prompt.
        headlessKeys(std::string("\r\x1b\r") + c.first);
        EXPECT_EQ(run({"/S", "C:\\DOC", "*.TXT"}), c.second);
        EXPECT_EQ(headlessKeysLeft(), 0);
        std::string written = readFile("../cd");
        while (!written.empty() && written.back() == '\n') written.pop_back();
        // The file receives the host path, not the DOS form C:\DOC\SUB, and its text is empty when
        // Esc refused the change.
        EXPECT_EQ(written, c.second == 0 ? cDir + "/DOC/SUB" : "");
    }
    // The variable belongs to the whole test process and would otherwise stay set for later tests.
    // The checks in the loop are EXPECTs, so a failed one does not skip this line.
    unsetenv("ZEK_CD_FILE");
}

TEST_F(SelectionLoopTest, FinalPromptShowsTheEndOfALongDirectory)
{
    // 84 characters, more than a row of 80 columns can show even without the prompt text.
    std::string dir = "C:\\" + std::string(40, 'A') + "\\" + std::string(40, 'B');
    addResult(entry({"F.TXT"}), dir);
    headlessKeys("\x1b\r\x1b");
    runSelection();
    EXPECT_TRUE(headlessScreenIs("selection/final_prompt_long_directory"));
}

TEST_F(SelectionLoopTest, ListIsLimitedToTheStoredEntries)
{
    // The store filled at 1500 while the count went on to 1800.
    fill(1500);
    resultStore.entryCount = 1800;
    resultStore.limitCount = 1500;
    // Page 72 is the last and starts at 71 * 21 + 1 = 1492, so 71 presses reach it and the 72nd
    // must stay there, although 1800 entries were counted.
    browse(times("7", 72));
    EXPECT_EQ(resultStore.entryCount, 1500u);
    EXPECT_TRUE(headlessScreenIs("selection/limited_to_1500"));
    EXPECT_EQ(pathLine(), " PATH:C:\\D1492");

    resetState();
    headlessStart(25, 3);
    fill(2000);
    resultStore.entryCount = 2600;
    // The last page starts at 95 * 21 + 1 = 1996. Four single moves reach 2000, and the fifth must
    // not step into the slots beyond it.
    browse(times("7", 96) + times("2", 5));
    EXPECT_EQ(resultStore.entryCount, 2000u);
    EXPECT_EQ(pathLine(), " PATH:C:\\D2000");
    EXPECT_TRUE(headlessScreenIs("selection/limited_to_2000"));
}

TEST_F(SelectionLoopTest, KeysTypedWhileDrawingAreDiscardedAndEveryKeyIsAskedWithTheBell)
{
    fill(5);
    searchOptions.optBeep = 1;
    headlessTypeAhead("222");
    browse("2");
    // If the three keys typed ahead had counted, the current entry would be the fifth.
    EXPECT_EQ(pathLine(), " PATH:C:\\D2");
    EXPECT_EQ(headlessBellCount(), 2);   // the key read and the wait that ended the script
}

// The screen made higher or lower while the list waits: laid out again at
// once, before any key, with the current entry on its row of the new page.
TEST_F(SelectionLoopTest, AResizeWhileAKeyIsAwaitedRepaintsAtOnce)
{
    fill(40);
    // These moves lead to entry 18, and the new height takes effect at the wait that follows them.
    headlessKeys(times("2", 17));
    headlessResize(30);
    // browse would swallow the exception, but its copy of the screen at the moment of the wait is
    // needed here.
    try {
        runSelection();
        ADD_FAILURE() << "the selection screen was left";
    } catch (const HeadlessScriptEnd& e) {
        // The script ends at the wait after the resize: the screen is already new.
        EXPECT_TRUE(screenIs("selection/resized_to_30", e.screen));
    }
    EXPECT_TRUE(headlessScreenIs("selection/resized_to_30"));
    // Pages now hold 26 entries, so entry 18 is still on the first page, in row 4 + 18.
    EXPECT_EQ(currentRowIn(30), 22);

    // Without resetState the 40 results stay in the store; only the console goes back to 25 rows.
    headlessStart(25, 3);
    headlessKeys(times("2", 17));
    headlessResize(16);   // pages of 12: entry 18 is the sixth of the second page
    browse("");
    EXPECT_TRUE(headlessScreenIs("selection/resized_to_16"));
    EXPECT_EQ(currentRowIn(16), 10);
    EXPECT_EQ(pathLine(), " PATH:C:\\D18");
}

}  // namespace
