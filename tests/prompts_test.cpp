// The one-key prompts, the searching indicator and the Esc watch.
#include <string>

#include "console/console.h"
#include "core/run_state.h"
#include "core/search_options.h"
#include "driver/driver.h"
#include "harness.h"
#include "platform/platform.h"
#include "stored_screen.h"

namespace {

const std::string ESC = "\x1b";
// The explicit length is needed because the text begins with a zero byte; built from the bare
// literal, the string would end there and be empty.
const std::string UP_KEY = std::string("\0H", 2);   // a two-byte key: prefix 0, then 72

// Gives each test a fresh 80 by 25 screen through start(). Tests that loop over cases call start()
// again for each one, so that the screen, RunState and bell count of one case do not carry over
// into the next.
class PromptsTest : public ZekTest {
protected:
    void start(int mode = 3)
    {
        headlessStart(25, mode);
        resetState();
        initConsoleMode();   // a PC-98 mode gives the PC-98 colours
        conWindow(1, 1, 80, 25);
        conSetAttr(ATTR_NORMAL);
    }

    // Runs a prompt with no key to answer it and leaves the screen as it was
    // while the prompt waited.
    template <typename F>
    void waitingOn(F prompt)
    {
        // Reading a key when the script has run out throws HeadlessScriptEnd. Catching it here
        // leaves the prompt where it stopped, with its bar still on the screen. A prompt that
        // returns normally has not asked for a key, and that is recorded as a failure.
        try {
            prompt();
            ADD_FAILURE() << "the prompt did not wait for a key";
        } catch (const HeadlessScriptEnd&) {
        }
    }

    // Returns the attribute shared by all the cells, or -1 as soon as one differs, so a single
    // comparison checks both that the stretch is uniform and which attribute it has.
    int attrsAcross(int firstColumn, int row, int width)
    {
        int attr = headlessAttr(firstColumn, row);
        for (int c = firstColumn; c < firstColumn + width; c++)
            if (headlessAttr(c, row) != attr) return -1;
        return attr;
    }
};

TEST_F(PromptsTest, BarsAreShownInThePromptAttribute)
{
    struct Case {
        void (*prompt)();
        const char* screen;   // tests/screens/prompts/NAME_MACHINE
    } cases[] = {
        {askContinue, "continue_bar"},
        {askQuitOrChange, "quit_or_change_bar"},
    };
    // Mode 3 compares with the "_ibm" screens and 0x50 with the "_pc98" ones, so each prompt needs
    // two stored screens.
    for (int mode : {3, 0x50}) {
        for (const Case& c : cases) {
            start(mode);
            conGotoXY(3, 7);
            waitingOn(c.prompt);
            EXPECT_TRUE(headlessScreenIs(std::string("prompts/") + c.screen + (mode == 3 ? "_ibm" : "_pc98")));
            // Later output is ordinary text again.
            ConTextInfo info;
            conTextInfo(&info);
            EXPECT_EQ(info.attribute, ATTR_NORMAL);
        }
    }
}

TEST_F(PromptsTest, AnswersAndWhatTheyLeave)
{
    struct Case {
        void (*prompt)();
        std::string key;
        int runState;
        int keysLeft;   // a two-byte key leaves its second byte for the next reader
    } cases[] = {
        {askContinue, ESC, RUN_ABORTED, 0},
        {askContinue, "x", RUN_OK, 0},
        {askContinue, "\r", RUN_OK, 0},
        {askContinue, UP_KEY, RUN_OK, 1},
        {askContinue, "\x01I", RUN_OK, 1},
        {askQuitOrChange, ESC, RUN_ABORTED, 0},
        {askQuitOrChange, " ", RUN_OK, 0},
    };
    for (const Case& c : cases) {
        start();
        conGotoXY(5, 9);
        conPuts("text");
        headlessKeys(c.key);
        c.prompt();
        EXPECT_EQ(RunState, c.runState);
        EXPECT_EQ(headlessKeysLeft(), c.keysLeft);
        // The bar is blanked and the cursor stands where it began.
        EXPECT_TRUE(headlessScreenIs("prompts/bar_blanked"));
        // "text" starts at column 5 and is four characters long, so the cursor stood at column 9
        // when the prompt began.
        EXPECT_EQ(headlessCursorColumn(), 9);
        EXPECT_EQ(headlessCursorRow(), 9);
    }
}

TEST_F(PromptsTest, NoPromptSetsTheStateBackToOk)
{
    start();
    // Set after start(), which resets the state. The answer "x" does not abort, so RUN_ABORTED can
    // only be the value set here.
    RunState = RUN_ABORTED;
    headlessKeys("x");
    askContinue();
    EXPECT_EQ(RunState, RUN_ABORTED);
}

TEST_F(PromptsTest, ConfirmQuitOnlyEnterQuits)
{
    struct Case {
        std::string key;
        // The first byte of the key: UP_KEY gives its prefix 0, not 72.
        int result;
        int runState;
    } cases[] = {
        {"\r", 13, RUN_ABORTED},
        {ESC, 27, RUN_OK},
        {"q", 'q', RUN_OK},
        {UP_KEY, 0, RUN_OK},
    };
    for (const Case& c : cases) {
        start();
        conGotoXY(1, 1);
        conPuts("header\r\nrule\r\npath");
        headlessKeys(c.key);
        EXPECT_EQ(confirmQuit(), c.result);
        EXPECT_EQ(RunState, c.runState);
        // The prompt stays until the caller redraws.
        EXPECT_TRUE(headlessScreenIs("prompts/quit_prompt"));
        // Row 2 held "rule" before the prompt. start() defaults to mode 3, hence the IBM
        // attribute.
        EXPECT_EQ(attrsAcross(1, 2, 24), ATTR_PROMPT_IBM);
    }
}

TEST_F(PromptsTest, TypeAheadNeverAnswersAPrompt)
{
    struct Case {
        void (*prompt)();
        int runState;
    } cases[] = {
        {askContinue, RUN_OK},
        {askQuitOrChange, RUN_OK},
    };
    for (const Case& c : cases) {
        start();
        // Had either waiting Esc been taken as the answer, RunState would be RUN_ABORTED; the
        // scripted "x" has to be the key that counts.
        headlessTypeAhead(ESC + ESC);
        headlessKeys("x");
        c.prompt();
        EXPECT_EQ(RunState, c.runState);
        EXPECT_FALSE(dosKeyReady());
    }
    start();
    // The reverse case: a stale Enter would return 13 and abort, while the scripted Esc returns 27
    // and leaves RUN_OK.
    headlessTypeAhead("\r");
    headlessKeys(ESC);
    EXPECT_EQ(confirmQuit(), 27);
    EXPECT_EQ(RunState, RUN_OK);
}

TEST_F(PromptsTest, BellOncePerPromptWithOptionB)
{
    for (int beep : {0, 1}) {
        start();
        searchOptions.optBeep = beep;
        // One byte for each prompt in turn; the last must be Enter only because confirmQuit comes
        // last, and any key would ring the same.
        headlessKeys("xy\r");
        askContinue();
        askQuitOrChange();
        confirmQuit();
        EXPECT_EQ(headlessBellCount(), beep ? 3 : 0);
    }
}

TEST_F(PromptsTest, WaitAnyKeyShowsItsBarAndReadsNothing)
{
    start();
    searchOptions.optBeep = 1;
    // The key is there only to show that it stays unread, and the bell option is on so that a
    // count of 0 means something.
    headlessKeys("x");
    conGotoXY(1, 4);
    waitAnyKey();
    EXPECT_TRUE(headlessScreenIs("prompts/wait_any_key"));
    EXPECT_EQ(headlessKeysLeft(), 1);
    EXPECT_EQ(headlessBellCount(), 0);
}

TEST_F(PromptsTest, SearchingIndicatorIsTenColumnsEraseBackRemovesIt)
{
    start();
    conGotoXY(1, 6);
    conPuts("    1:README.TXT\r\n");
    showSearching();
    EXPECT_TRUE(headlessScreenIs("prompts/searching_shown"));
    // The indicator starts at column 1 of the row below the match, so ten columns put the cursor
    // at 11, and eraseBack(10) brings it back to 1.
    EXPECT_EQ(headlessCursorColumn(), 11);
    eraseBack(10);
    EXPECT_TRUE(headlessScreenIs("prompts/searching_erased"));
    EXPECT_EQ(headlessCursorColumn(), 1);
}

TEST_F(PromptsTest, PollEscapeReadsOrdinaryKeysWithoutPrompting)
{
    start();
    searchOptions.optBeep = 1;
    // No answer is scripted, so a prompt raised by mistake would end the test with
    // HeadlessScriptEnd.
    headlessTypeAhead("abc");
    pollEscape();
    EXPECT_FALSE(dosKeyReady());
    EXPECT_EQ(RunState, RUN_OK);
    EXPECT_EQ(headlessBellCount(), 0);
    EXPECT_TRUE(headlessScreenIs("blank"));
    pollEscape();   // nothing waiting: returns at once
    EXPECT_EQ(RunState, RUN_OK);
}

TEST_F(PromptsTest, PollEscapePromptsOnceForABurstHoldingEsc)
{
    struct Case {
        std::string answer;
        int runState;
    } cases[] = {
        {ESC, RUN_ABORTED},
        {"x", RUN_OK},
    };
    for (const Case& c : cases) {
        start();
        searchOptions.optBeep = 1;
        // The second Esc and the keys around it must be discarded with the first. Otherwise a
        // second prompt would ring again and find no scripted answer.
        headlessTypeAhead("ab" + ESC + "cd" + ESC + "e");
        headlessKeys(c.answer);
        pollEscape();
        EXPECT_EQ(RunState, c.runState);
        EXPECT_EQ(headlessBellCount(), 1);
        EXPECT_EQ(headlessKeysLeft(), 0);
        EXPECT_FALSE(dosKeyReady());
        EXPECT_TRUE(headlessScreenIs("blank"));   // the bar was blanked again
    }
}

TEST_F(PromptsTest, PollEscapeSeesEscTypedLater)
{
    start();
    // This Esc becomes waiting input only once "B.TXT" is on the screen, so the first poll finds
    // nothing. The Esc given to headlessKeys is the answer to the prompt and must not count as a
    // waiting key.
    headlessTypeAheadOnceShown(ESC, "B.TXT");
    headlessKeys(ESC);
    conPuts("A.TXT");
    pollEscape();   // the key is not there yet
    EXPECT_EQ(RunState, RUN_OK);
    conPuts("B.TXT");
    pollEscape();
    EXPECT_EQ(RunState, RUN_ABORTED);
}

}  // namespace
