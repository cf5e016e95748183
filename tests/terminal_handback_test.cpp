// The terminal after a command has had it: the command's output stays, the
// program writes on below it, and the screen is drawn whole again after the key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/charset.h"
#include "platform/console/console_backend.h"
#include "platform/console/headless.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "platform/console/terminal_render.h"
#include "pty_run.h"
#include "terminal_output.h"
#include "tmux.h"

namespace {

// ---------------------------------------------------------------- the renderer

class TerminalKeep : public ::testing::Test {
protected:
    // LC_ALL has to be set before charsetInit. The render at the end sends the blank screen, so
    // that what a test renders later holds only its own changes.
    void SetUp() override
    {
        setenv("LC_ALL", "C.UTF-8", 1);
        charsetInit();
        headlessStart(25, 3);
        terminalForget();
        terminalRender(80, 25);
    }
    void TearDown() override { unsetenv("LC_ALL"); }
};

TEST_F(TerminalKeep, OnlyWhatIsWrittenAfterTheCommandIsDrawnWhereItsCursorWas)
{
    // The arguments are column, then row. From column 5 of row 3 the "\r\n" leads to column 1 of
    // row 4, which is where the prompt is expected below.
    terminalKeep(5, 3);
    EXPECT_EQ(conWhereX(), 5);
    EXPECT_EQ(conWhereY(), 3);
    conPuts("\r\nPROMPT");
    std::string out = terminalRender(80, 25);
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << out;
    EXPECT_EQ(withoutRendererSequences(out), "PROMPT") << out;
    EXPECT_NE(out.find("\x1b[4;1HPROMPT"), std::string::npos) << out;
    EXPECT_TRUE(terminalKept());
    EXPECT_EQ(terminalRender(80, 25), "") << "nothing changed";
}

TEST_F(TerminalKeep, ANewLineOnTheBottomRowScrollsTheTerminal)
{
    terminalKeep(1, 25);
    conPuts("\r\nPROMPT");
    std::string out = terminalRender(80, 25);
    // The whole screen scrolls: no scroll region, one line feed on the bottom row.
    for (const ControlSequence& s : controlSequences(out))
        EXPECT_FALSE(s.final == 'r' && s.params.find_first_not_of("0123456789;") == std::string::npos)
            << "no region set: " << out;
    // A line feed scrolls a terminal only from its bottom row, so the cursor has to be put on row
    // 25 first.
    EXPECT_NE(out.find("\x1b[25;1H\n"), std::string::npos) << out;
    std::string text = withoutRendererSequences(out);
    // The 74 blanks fill the new row: 80 columns less the six letters of PROMPT. Rows that merely
    // moved up are not sent again.
    EXPECT_EQ(text, "\nPROMPT" + std::string(74, ' ')) << "only the new row is drawn: " << out;

    // A window lower than the screen scrolls only its rows.
    headlessStart(25, 3);
    terminalForget();
    terminalRender(80, 25);
    conWindow(1, 1, 80, 20);
    // Row 30 lies below the window's 20 rows, so the cursor is held at row 20. The two new lines
    // then scroll twice, which shows as two line feeds inside region 1 to 20, and the region is
    // taken off again right after them.
    terminalKeep(1, 30);
    EXPECT_EQ(conWhereY(), 20) << "inside the window";
    conPuts("\r\n\r\nX");
    out = terminalRender(80, 25);
    EXPECT_NE(out.find("\x1b[1;20r"), std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[20;1H\n\n\x1b[r"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b[21;"), std::string::npos) << "rows below the window untouched: " << out;
}

TEST_F(TerminalKeep, ANewLayoutIsDrawnWhole)
{
    // Clearing the window and setting one, even at full size, both end the kept state, so the next
    // render starts from a wiped terminal. Only the clearing removes PROMPT from the model;
    // without it the old text is drawn again behind LIST.
    for (int clear : {0, 1}) {
        headlessStart(25, 3);
        terminalForget();
        terminalRender(80, 25);
        terminalKeep(1, 10);
        conPuts("\r\nPROMPT");
        terminalRender(80, 25);
        if (clear)
            conClearWindow();
        else
            conWindow(1, 1, 80, 25);
        conPuts("LIST");
        std::string out = terminalRender(80, 25);
        ASSERT_EQ(out.find("\x1b[0m\x1b[H\x1b[2J"), 0u) << clear << ": " << out;
        // The 11 bytes are the three leading sequences (4 + 3 + 4). They are cut off by hand
        // because withoutRendererSequences leaves the screen clear in, which would spoil the count
        // of 2000 cells.
        std::string text = withoutRendererSequences(out.substr(11));
        EXPECT_EQ(text.size(), 80u * 25) << clear << ": every cell drawn: " << out;
        EXPECT_EQ(text.find(clear ? "PROMPT" : "LIST"), clear ? std::string::npos : 0) << text;
        EXPECT_FALSE(terminalKept());
    }
}

// ---------------------------------------------------------------- a real terminal

struct HandBackRun {
    std::string screen;    // what the program sent after it asked where the cursor is
    std::string report;
    // Milliseconds into the run; stays -1 when the request never came.
    long long askedAfterMs = -1;
};

// Runs `body` on an 80x25 pseudo-terminal that answers a cursor position
// request with `answer` (empty: never), sending `typed` just before it, and
// `key` `keyDelayMs` later.
HandBackRun runAnswering(const std::function<void(FILE*)>& body, const std::string& typed,
                         const std::string& answer, const std::string& key, int keyDelayMs = 300)
{
    HandBackRun run;
    size_t asked = std::string::npos;
    long long keyAt = -1;
    PtyRun pty = runPty(body, [&](int master, const std::string& all, long long ms) {
        // `all` is searched until the request turns up. `asked` then keeps its place, so this
        // branch is taken once and later output cannot trigger a second answer.
        if (asked == std::string::npos && (asked = all.find("\x1b[6n")) != std::string::npos) {
            // The typed keys go out in one piece with the answer and in front of it, so the
            // console meets them while it is looking for the report and has to keep them.
            if (!ptyType(master, typed + answer)) return false;
            // The delay counts from the request, not from the start, and runs even when no answer
            // is sent.
            keyAt = ms + keyDelayMs;
            run.askedAfterMs = ms;
        }
        if (keyAt >= 0 && ms >= keyAt) {
            if (!ptyType(master, key)) return false;
            keyAt = -1;
        }
        return true;
    });
    run.report = pty.report;
    // The text starts with the request itself, which is why the expected output below begins with
    // it.
    if (asked != std::string::npos) run.screen = pty.screen.substr(asked);
    return run;
}

// A command that writes three lines, the program's prompt below them, a key,
// the program's next screen.
void commandThenPrompt(FILE* out)
{
    conPuts("LIST");
    consoleFlush();
    conClearWindow();
    consoleHandOver();
    const char output[] = "one\r\ntwo\r\nthree\r\n";
    // This goes straight to the descriptor, past the console's model, so only the terminal can
    // tell where the cursor ended up. It has to stand between handing over and taking back. The -
    // 1 leaves out the string's closing zero byte.
    if (write(STDOUT_FILENO, output, sizeof output - 1) < 0) return;
    auto t0 = std::chrono::steady_clock::now();
    consoleTakeBack();
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    conPuts("\r\nPROMPT");
    // The 400 ms limit tells a request that was answered from one that was waited out.
    fprintf(out, "row %d waited %s;", conWhereY(), waited.count() >= 400 ? "long" : "short");
    // The marker lets a test cut the stream into what was sent before the key and what came after
    // it.
    conPuts("<END-OF-PROMPT>");
    consoleFlush();
    while (dosKeyReady()) fprintf(out, "typed %c;", conGetKey());
    // The loop above has taken the keys that were already there, so this call blocks until the
    // delayed key arrives.
    fprintf(out, "key %c;", conGetKey());
    conClearWindow();
    conPuts("LIST");
    consoleFlush();
}

TEST(TerminalHandBack, TheProgramGoesOnWhereTheCommandLeftTheCursor)
{
    // The answer says row 4, column 1, where three lines written from the top would leave the
    // cursor. The prompt's own new line makes that row 5.
    HandBackRun run = runAnswering(commandThenPrompt, "ab", "\x1b[4;1R", " ");
    EXPECT_EQ(run.report, "row 5 waited short;typed a;typed b;key  ;") << "keys typed meanwhile kept";
    size_t end = run.screen.find("<END-OF-PROMPT>");
    ASSERT_NE(end, std::string::npos) << run.screen;
    std::string untilKey = run.screen.substr(0, end);
    EXPECT_EQ(untilKey.find("\x1b[2J"), std::string::npos) << "the command's output is not wiped: " << untilKey;
    // The request and the switching off of automatic wrap are not among the sequences
    // withoutRendererSequences removes, so both stay in front of the text.
    EXPECT_EQ(withoutRendererSequences(untilKey), "\x1b[6n\x1b[?7lPROMPT") << untilKey;
    EXPECT_NE(untilKey.find("\x1b[5;1HPROMPT"), std::string::npos) << untilKey;
    EXPECT_NE(run.screen.find("\x1b[2J", end), std::string::npos) << "drawn whole after the key";
}

TEST(TerminalHandBack, ATerminalThatDoesNotAnswerGetsThePromptOnTheBottomRow)
{
    // No answer is sent, and the key is held back for 800 ms so that it does not arrive while the
    // console is still waiting for the report.
    HandBackRun run = runAnswering(commandThenPrompt, "", "", " ", 800);
    EXPECT_EQ(run.report, "row 25 waited long;key  ;");
    std::string untilKey = run.screen.substr(0, run.screen.find("<END-OF-PROMPT>"));
    EXPECT_EQ(untilKey.find("\x1b[2J"), std::string::npos) << untilKey;
    // Row 25 is already the last one, yet the prompt must not scroll: without knowing the cursor's
    // row, a line feed could push the command's output off the screen.
    EXPECT_EQ(untilKey.find('\n'), std::string::npos) << "nothing scrolled off the top: " << untilKey;
    EXPECT_NE(untilKey.find("\x1b[25;1HPROMPT"), std::string::npos) << untilKey;
}

// A late answer is not taken for keys.
TEST(TerminalHandBack, ALateAnswerIsNotAKey)
{
    // The report arrives in place of the key, 800 ms late, with a "z" right behind it. It has to
    // be swallowed whole, so the first key read is 122, the "z".
    HandBackRun run = runAnswering(
        [](FILE* out) {
            consoleHandOver();
            consoleTakeBack();
            fprintf(out, "key %d;", conGetKey());
        },
        "", "", "\x1b[1;1Rz", 800);
    EXPECT_EQ(run.report, "key 122;");
}

// ---------------------------------------------------------------- the real program

class HandBackTmux : public OuterArchiveTmuxTest {};

// `command` is typed in front of the member's name; the screen at the prompt.
std::vector<std::string> promptAfter(TmuxSession& s, const std::string& command)
{
    // Each step waits for the screen it needs before sending the next key. An empty result means a
    // wait ran out, and the caller's check for 25 rows then fails.
    if (!s.waitFor("続行")) return {};
    s.sendKey("Enter");
    if (!s.waitFor("PATH:") || !s.waitFor("FILE.DOC")) return {};
    s.sendKey("Enter");
    if (!s.waitFor(" FILE.DOC")) return {};
    s.sendText(command);
    if (!s.waitFor(command)) return {};
    s.sendKey("Enter");
    if (!s.waitFor("何かキーを押してください")) return {};
    // The prompt's text can be seen before everything around it is drawn; the pause lets the pane
    // settle before it is captured.
    usleep(200000);
    return paneRows(s.capture());
}

TEST_F(HandBackTmux, ACommandsLinesThenThePromptBelowThemThenTheListAgain)
{
    struct {
        // 3 lines fit on the 25-row screen, 40 do not.
        int lines;
        int firstRow;   // where line 1 of the output is (0: scrolled off)
    } cases[] = {{3, 1}, {40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // The C++ literal yields two backslashes, and the shell that starts the program turns them
        // into one.
        TmuxSession s(shellQuote(ZEK_BINARY) + " /N C:\\\\ARCHIVES FILE.DOC", env(), root + "/c");
        ASSERT_TRUE(s.ok()) << s.error();
        std::vector<std::string> rows = promptAfter(s, "seq " + std::to_string(c.lines) + "; echo ");
        ASSERT_EQ(rows.size(), 25u);
        // The numbers, the echoed name, the empty line of the new line, the prompt.
        int prompt = c.firstRow ? c.lines + 3 : 25;
        // `prompt` counts from 1 and `rows` from 0. With 3 lines the numbers take rows 1 to 3, the
        // name row 4, the empty line row 5 and the prompt row 6.
        EXPECT_EQ(rows[prompt - 1], "何かキーを押してください") << s.capture();
        EXPECT_EQ(rows[prompt - 2], "") << s.capture();
        EXPECT_EQ(rows[prompt - 3], "FILE.DOC") << s.capture();
        EXPECT_EQ(rows[prompt - 4], std::to_string(c.lines)) << s.capture();
        if (c.firstRow) {
            EXPECT_EQ(rows[0], "1") << s.capture();
            for (int r = prompt; r < 25; r++) EXPECT_EQ(rows[r], "") << r;
        } else {
            // With the prompt on row 25 the number 40 stands on row 22, so row 1 is 21 lower: 19.
            EXPECT_EQ(rows[0], std::to_string(c.lines - 21)) << s.capture();
        }

        s.sendText(" ");
        ASSERT_TRUE(s.waitFor("PATH:"));
        rows = paneRows(s.capture());
        // A row that begins with a digit and has no colon counts as a number left behind by the
        // command.
        for (const std::string& row : rows)
            EXPECT_TRUE(row.empty() || !isdigit(static_cast<unsigned char>(row[0])) || row.find(':') != std::string::npos)
                << "left over: " << row << "\n" << s.capture();
        EXPECT_NE(s.capture().find("OUTER.LZH"), std::string::npos) << s.capture();
        s.kill();
    }
}

}  // namespace
