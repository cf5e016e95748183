// The real binary in a real terminal (tmux).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "harness.h"
#include "tmux.h"

namespace {

// This tests TmuxSession itself with a small shell script, so that a fault in the session shows
// here and not only in the tests of the program.
TEST(Tmux, RunsAProgramAndReadsItsScreenAndExitCode)
{
    // An entry with "=" sets a variable, a bare name such as HOME removes it.
    TmuxSession s("printf 'hello %s\\n' \"$GREETING\"; pwd; read line; echo \"got $line\"; exit 7",
                  {"GREETING=world", "HOME"}, "/tmp");
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("hello world"));
    EXPECT_NE(s.capture().find("/tmp"), std::string::npos);
    // The apostrophe must survive the quoting in sendText to reach the program as typed.
    s.sendText("it's");
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("got it's"));
    EXPECT_EQ(s.exitCode(), 7);
    EXPECT_EQ(s.ttyBefore(), s.ttyAfter());
    EXPECT_EQ(s.query("#{pane_width}x#{pane_height}"), "80x25");
}

}  // namespace

namespace {

// The program runs with a drive C: of its own holding the work area, and is
// given a search, so that it draws its screen and waits for a key.
struct ZekHome {
    // A test declares its ZekHome before its TmuxSession. Destruction runs in reverse, so the
    // terminal is killed before the directory it works in is removed.
    std::string dir;
    std::vector<std::string> env;
    ZekHome()
    {
        dir = makeTempDir("zekhome");
        mkdir((dir + "/TMP").c_str(), 0700);
        // The bare names at the end are unset, so that settings of whoever runs the tests do not
        // reach the program. C: is `dir`, which makes C:\TMP the directory created above.
        env = {"LC_ALL=C.UTF-8", "ZEK_DRIVES=C=" + dir, "TMP=C:\\TMP", "ZEKS", "ZEKP", "ZEKD", "COMSPEC"};
    }
    ~ZekHome()
    {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

std::string binary() { return shellQuote(ZEK_BINARY); }
// The single quotes keep the shell from expanding *.TXT itself and from taking the backslash as an
// escape.
std::string search() { return binary() + " 'C:\\' '*.TXT'"; }

TEST(Terminal, CtrlCRestoresTheTerminalAndEndsWith130)
{
    ZekHome home;
    TmuxSession s(search(), home.env, home.dir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("ZEK"));
    // The program draws on the normal screen, not the alternate one. That is why its last screen
    // can still be captured below.
    EXPECT_EQ(s.query("#{alternate_on}"), "0");
    s.sendKey("C-c");
    EXPECT_EQ(s.exitCode(), 130);
    EXPECT_EQ(s.ttyAfter(), s.ttyBefore());
    EXPECT_EQ(s.query("#{cursor_flag}"), "1");
    EXPECT_NE(s.capture().find("ZEK"), std::string::npos) << "the screen stays after the end";
    std::string colours = s.captureWithAttributes();
    // The search for the newline starts before the final one, so it finds the start of the last
    // row: in "a\nb\n" it starts at index 2, finds the newline at 1 and leaves "b\n".
    EXPECT_EQ(colours.substr(colours.rfind('\n', colours.size() - 2) + 1).find("\x1b["), std::string::npos)
        << "the colours are reset";
}

// The program's process id goes to a file: "exec" keeps it.
struct PidFile {
    std::string path;
    PidFile()
    {
        char tmpl[] = "/tmp/zekpid.XXXXXX";
        // Only the unique name is needed; the shell writes to the file later by its path.
        int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        path = tmpl;
    }
    ~PidFile() { unlink(path.c_str()); }
    // The number is written before the program starts, so once its screen shows, the file can be
    // read.
    std::string command() const { return "echo $$ > " + shellQuote(path) + "; exec " + search(); }
    // A file that is missing or still empty gives 0. Callers must check for that before kill(),
    // because process id 0 would signal the test's own process group.
    pid_t pid() const
    {
        std::ifstream in(path);
        long p = 0;
        in >> p;
        return static_cast<pid_t>(p);
    }
};

std::string ttyModes(TmuxSession& s)
{
    std::string out;
    // stty works on its standard input, so the pane's device is opened there. This reads the modes
    // from outside while the program holds the terminal.
    runShell("stty -g < " + shellQuote(s.query("#{pane_tty}")), &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(Terminal, SigtermAndSighupRestoreTheTerminal)
{
    for (int sig : {SIGTERM, SIGHUP}) {
        PidFile pid;
        ZekHome home;
        TmuxSession s(pid.command(), home.env, home.dir);
        ASSERT_TRUE(s.ok()) << s.error();
        ASSERT_TRUE(s.waitFor("ZEK"));
        ASSERT_GT(pid.pid(), 0);
        kill(pid.pid(), sig);
        // A shell reports a death by signal as 128 plus its number: 143 for SIGTERM, 129 for
        // SIGHUP.
        EXPECT_EQ(s.exitCode(), 128 + sig);
        EXPECT_EQ(s.ttyAfter(), s.ttyBefore());
    }
}

// Ctrl-Z needs a shell with job control to come back to: an interactive one.
TEST(Terminal, CtrlZRestoresTheTerminalAndTheScreenComesBackOnResume)
{
    ZekHome home;
    std::vector<std::string> env = home.env;
    // An interactive sh runs the file that ENV names, which could change the prompt awaited below.
    env.push_back("ENV");
    TmuxSession s("PS1='sh$ ' sh -i", env, home.dir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("sh$"));
    std::string cooked = ttyModes(s);
    // The typed line shows "rc=$?" on the screen, so waiting for "rc=148" matches only the output
    // of echo. 148 is 128 plus 20, the number of SIGTSTP on Linux.
    s.sendText(search() + "; echo \"rc=$?\"");
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("ZEK"));
    std::string raw = ttyModes(s);
    EXPECT_NE(raw, cooked);
    s.sendKey("C-z");
    ASSERT_TRUE(s.waitFor("rc=148"));
    EXPECT_EQ(ttyModes(s), cooked);
    EXPECT_EQ(s.query("#{cursor_flag}"), "1");
    // The old screen is wiped before the program continues, so a banner found afterwards must have
    // been drawn anew.
    s.sendText("clear; fg");
    s.sendKey("Enter");
    const std::string banner = "<<<<<<  ZEK Version";
    // rfind from position 0 matches only at the very start, that is in the top row. The loop gives
    // the repaint at least three seconds.
    for (int i = 0; i < 300 && s.capture().rfind(banner, 0) != 0; i++) usleep(10000);
    EXPECT_EQ(s.capture().rfind(banner, 0), 0u) << "repainted on resume:\n" << s.capture();
    EXPECT_EQ(ttyModes(s), raw);
    // This key starts the search, which finds nothing and ends with 0; fg passes that on as its
    // own status.
    s.sendText("x");
    s.sendText("echo \"fg=$?\"");
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("fg=0"));
    EXPECT_EQ(ttyModes(s), cooked);
}

// Any key but Esc at the start prompt starts the search; finding nothing ends with 0.
TEST(Terminal, AKeyStartsTheSearchAndTheTerminalIsRestored)
{
    ZekHome home;
    TmuxSession s(search(), home.env, home.dir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("ZEK"));
    // The Up key arrives as a sequence that begins with ESC, so this also shows that it is not
    // taken for the Esc key.
    s.sendKey("Up");
    EXPECT_EQ(s.exitCode(), 0);
    EXPECT_EQ(s.ttyAfter(), s.ttyBefore());
    EXPECT_EQ(s.query("#{cursor_flag}"), "1");
}

TEST(Terminal, RefusesATerminalThatIsTooSmall)
{
    // Each pair misses just one limit by one: 79 columns with enough rows, then 11 rows with
    // enough columns.
    for (auto [columns, rows] : {std::pair{79, 25}, std::pair{80, 11}}) {
        ZekHome home;
        TmuxSession s(search() + " 2>&1", home.env, home.dir, columns, rows);
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(s.exitCode(), 1);
        EXPECT_TRUE(s.waitFor("at least 80 columns and 12 rows"));
        EXPECT_EQ(s.capture().find("ZEK"), std::string::npos) << "nothing drawn";
        EXPECT_EQ(s.ttyAfter(), s.ttyBefore());
    }
}

// An output that is not a terminal selects pipe mode: no screen, no prompt,
// the matches as lines. Input that is not a terminal, with the output on one,
// is still refused.
TEST(Terminal, OutputThatIsNotATerminalSelectsPipeMode)
{
    ZekHome home;
    {
        // The temporary stream creates an empty file and closes it at the end of the statement,
        // before the program runs.
        std::ofstream(home.dir + "/A.TXT") << "";
    }
    std::string run = "cd " + shellQuote(home.dir) + " && env ZEK_DRIVES=C=" + shellQuote(home.dir) +
                      " 'TMP=C:\\TMP' " + search();
    std::string out;
    runShell(run + " </dev/null 2>/dev/null | cat", &out);
    EXPECT_EQ(out, home.dir + "/A.TXT\n");
    std::string rc;
    // The status of a pipeline is that of its last command, here cat. A second run without the
    // pipe gets the program's own.
    runShell(run + " </dev/null >/dev/null 2>&1; echo $?", &rc);
    EXPECT_EQ(rc, "0\n");

    // Here only the input is redirected; the output is still the pane, so pipe mode is not
    // selected.
    TmuxSession s(search() + " </dev/null", home.env, home.dir);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s.exitCode(), 1);
    EXPECT_NE(s.capture().find("must be a terminal"), std::string::npos) << s.capture();
}

}  // namespace
