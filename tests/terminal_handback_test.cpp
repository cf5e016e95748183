// The terminal after a command has had it: the command's output stays, the
// program writes on below it, and the screen is drawn whole again after the key.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/console_backend.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- the renderer

class TerminalKeep : public ::testing::Test {
protected:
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

std::string withoutOwnSequences(const std::string& out)
{
    static const std::regex own("\x1b\\[([0-9]+;[0-9]+H|[0-9;]*m|\\?25[hl]|[0-9] q)");
    return std::regex_replace(out, own, "");
}

TEST_F(TerminalKeep, OnlyWhatIsWrittenAfterTheCommandIsDrawnWhereItsCursorWas)
{
    terminalKeep(5, 3);
    EXPECT_EQ(conWhereX(), 5);
    EXPECT_EQ(conWhereY(), 3);
    conPuts("\r\nPROMPT");
    std::string out = terminalRender(80, 25);
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << out;
    EXPECT_EQ(withoutOwnSequences(out), "PROMPT") << out;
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
    EXPECT_FALSE(std::regex_search(out, std::regex("\x1b\\[[0-9;]*r"))) << "no region set: " << out;
    EXPECT_NE(out.find("\x1b[25;1H\n"), std::string::npos) << out;
    std::string text = withoutOwnSequences(out);
    EXPECT_EQ(text, "\nPROMPT" + std::string(74, ' ')) << "only the new row is drawn: " << out;

    // A window lower than the screen scrolls only its rows.
    headlessStart(25, 3);
    terminalForget();
    terminalRender(80, 25);
    conWindow(1, 1, 80, 20);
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
        std::string text = withoutOwnSequences(out.substr(11));
        EXPECT_EQ(text.size(), 80u * 25) << clear << ": every cell drawn: " << out;
        EXPECT_EQ(text.find(clear ? "PROMPT" : "LIST"), clear ? std::string::npos : 0) << text;
        EXPECT_FALSE(terminalKept());
    }
}

// ---------------------------------------------------------------- a real terminal

struct PtyRun {
    std::string screen;    // what the program sent after it asked where the cursor is
    std::string report;
    long long askedAfterMs = -1;
};

// Runs `body` on an 80x25 pseudo-terminal that answers a cursor position
// request with `answer` (empty: never), sending `typed` just before it, and
// `key` `keyDelayMs` later.
PtyRun runAnswering(const std::function<void(FILE*)>& body, const std::string& typed,
                    const std::string& answer, const std::string& key, int keyDelayMs = 300)
{
    PtyRun run;
    int report[2];
    if (pipe(report) != 0) return run;
    struct winsize ws = {25, 80, 0, 0};
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        close(report[0]);
        FILE* out = fdopen(report[1], "w");
        setenv("LC_ALL", "C.UTF-8", 1);
        charsetInit();
        std::string error;
        if (terminalStart(&error) != 0) {
            fprintf(out, "terminalStart: %s", error.c_str());
            fclose(out);
            _exit(2);
        }
        body(out);
        consoleShutdown();
        fclose(out);
        _exit(0);
    }
    close(report[1]);
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    };
    std::string all;
    size_t asked = std::string::npos;
    long long keyAt = -1;
    bool reportOpen = true, ptyOpen = true;
    while (reportOpen || ptyOpen) {
        struct pollfd fds[2] = {{master, POLLIN, 0}, {report[0], POLLIN, 0}};
        poll(fds, 2, 10);
        char buf[65536];
        if (ptyOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0)
                all.append(buf, static_cast<size_t>(n));
            else
                ptyOpen = false;
        }
        if (reportOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = read(report[0], buf, sizeof buf);
            if (n > 0)
                run.report.append(buf, static_cast<size_t>(n));
            else
                reportOpen = false;
        }
        if (asked == std::string::npos && (asked = all.find("\x1b[6n")) != std::string::npos) {
            std::string reply = typed + answer;
            if (write(master, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) break;
            keyAt = elapsed() + keyDelayMs;
            run.askedAfterMs = elapsed();
        }
        if (keyAt >= 0 && elapsed() >= keyAt) {
            if (write(master, key.data(), key.size()) != static_cast<ssize_t>(key.size())) break;
            keyAt = -1;
        }
        if (elapsed() > 20000) {
            kill(pid, SIGKILL);
            break;
        }
    }
    close(master);
    close(report[0]);
    waitpid(pid, nullptr, 0);
    if (asked != std::string::npos) run.screen = all.substr(asked);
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
    if (write(STDOUT_FILENO, output, sizeof output - 1) < 0) return;
    auto t0 = std::chrono::steady_clock::now();
    consoleTakeBack();
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    conPuts("\r\nPROMPT");
    fprintf(out, "row %d waited %s;", conWhereY(), waited.count() >= 400 ? "long" : "short");
    conPuts("<END-OF-PROMPT>");
    consoleFlush();
    while (dosKeyReady()) fprintf(out, "typed %c;", conGetKey());
    fprintf(out, "key %c;", conGetKey());
    conClearWindow();
    conPuts("LIST");
    consoleFlush();
}

TEST(TerminalHandBack, TheProgramGoesOnWhereTheCommandLeftTheCursor)
{
    PtyRun run = runAnswering(commandThenPrompt, "ab", "\x1b[4;1R", " ");
    EXPECT_EQ(run.report, "row 5 waited short;typed a;typed b;key  ;") << "keys typed meanwhile kept";
    size_t end = run.screen.find("<END-OF-PROMPT>");
    ASSERT_NE(end, std::string::npos) << run.screen;
    std::string untilKey = run.screen.substr(0, end);
    EXPECT_EQ(untilKey.find("\x1b[2J"), std::string::npos) << "the command's output is not wiped: " << untilKey;
    EXPECT_EQ(withoutOwnSequences(untilKey), "\x1b[6n\x1b[?7lPROMPT") << untilKey;
    EXPECT_NE(untilKey.find("\x1b[5;1HPROMPT"), std::string::npos) << untilKey;
    EXPECT_NE(run.screen.find("\x1b[2J", end), std::string::npos) << "drawn whole after the key";
}

TEST(TerminalHandBack, ATerminalThatDoesNotAnswerGetsThePromptOnTheBottomRow)
{
    PtyRun run = runAnswering(commandThenPrompt, "", "", " ", 800);
    EXPECT_EQ(run.report, "row 25 waited long;key  ;");
    std::string untilKey = run.screen.substr(0, run.screen.find("<END-OF-PROMPT>"));
    EXPECT_EQ(untilKey.find("\x1b[2J"), std::string::npos) << untilKey;
    EXPECT_EQ(untilKey.find('\n'), std::string::npos) << "nothing scrolled off the top: " << untilKey;
    EXPECT_NE(untilKey.find("\x1b[25;1HPROMPT"), std::string::npos) << untilKey;
}

// A late answer is not taken for keys.
TEST(TerminalHandBack, ALateAnswerIsNotAKey)
{
    PtyRun run = runAnswering(
        [](FILE* out) {
            consoleHandOver();
            consoleTakeBack();
            fprintf(out, "key %d;", conGetKey());
        },
        "", "", "\x1b[1;1Rz", 800);
    EXPECT_EQ(run.report, "key 122;");
}

// ---------------------------------------------------------------- the real program

class HandBackTmux : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        char tmpl[] = "/tmp/zekhand.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root + "/c/TMP");
        fs::create_directories(root + "/c/ARCHIVES");
        fs::create_directories(root + "/home");
        fs::copy_file(std::string(ZEK_FIXTURES) + "/OUTER.LZH", root + "/c/ARCHIVES/OUTER.LZH");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::vector<std::string> env()
    {
        return {"ZEK_DRIVES=C=" + root + "/c", "TMP=C:\\TMP", "HOME=" + root + "/home",
                std::string("ZEK_LHA=") + ZEK_LHA_BINARY, "LC_ALL=C.UTF-8", "LHA=-x1", "COMSPEC",
                "ZEKS", "ZEKP", "ZEKD", "LHARC", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "ZEK_CD_FILE"};
    }
};

std::vector<std::string> rowsOf(const std::string& screen)
{
    std::vector<std::string> rows;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(line);
    }
    return rows;
}

// `command` is typed in front of the member's name; the screen at the prompt.
std::vector<std::string> promptAfter(TmuxSession& s, const std::string& command)
{
    if (!s.waitFor("続行")) return {};
    s.sendKey("Enter");
    if (!s.waitFor("PATH:") || !s.waitFor("FILE.DOC")) return {};
    s.sendKey("Enter");
    if (!s.waitFor(" FILE.DOC")) return {};
    s.sendText(command);
    if (!s.waitFor(command)) return {};
    s.sendKey("Enter");
    if (!s.waitFor("何かキーを押してください")) return {};
    usleep(200000);
    return rowsOf(s.capture());
}

TEST_F(HandBackTmux, ACommandsLinesThenThePromptBelowThemThenTheListAgain)
{
    struct {
        int lines;
        int firstRow;   // where line 1 of the output is (0: scrolled off)
    } cases[] = {{3, 1}, {40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        TmuxSession s(shellQuote(ZEK_BINARY) + " /N C:\\\\ARCHIVES FILE.DOC", env(), root + "/c");
        ASSERT_TRUE(s.ok()) << s.error();
        std::vector<std::string> rows = promptAfter(s, "seq " + std::to_string(c.lines) + "; echo ");
        ASSERT_EQ(rows.size(), 25u);
        // The numbers, the echoed name, the empty line of the new line, the prompt.
        int prompt = c.firstRow ? c.lines + 3 : 25;
        EXPECT_EQ(rows[prompt - 1], "何かキーを押してください") << s.capture();
        EXPECT_EQ(rows[prompt - 2], "") << s.capture();
        EXPECT_EQ(rows[prompt - 3], "FILE.DOC") << s.capture();
        EXPECT_EQ(rows[prompt - 4], std::to_string(c.lines)) << s.capture();
        if (c.firstRow) {
            EXPECT_EQ(rows[0], "1") << s.capture();
            for (int r = prompt; r < 25; r++) EXPECT_EQ(rows[r], "") << r;
        } else {
            EXPECT_EQ(rows[0], std::to_string(c.lines - 21)) << s.capture();
        }

        s.sendText(" ");
        ASSERT_TRUE(s.waitFor("PATH:"));
        rows = rowsOf(s.capture());
        for (const std::string& row : rows)
            EXPECT_TRUE(row.empty() || !isdigit(static_cast<unsigned char>(row[0])) || row.find(':') != std::string::npos)
                << "left over: " << row << "\n" << s.capture();
        EXPECT_NE(s.capture().find("OUTER.LZH"), std::string::npos) << s.capture();
        s.kill();
    }
}

}  // namespace
