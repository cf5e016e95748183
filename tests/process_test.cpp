// Child processes: the interpreter's output shown headless, the working
// directory a child starts in, and the archiver calls with their arguments.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include "harness.h"
#include "test_support.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace {

class ProcessTest : public ZekTest {
protected:
    std::string fakeLha;

    void SetUp() override
    {
        ZekTest::SetUp();
        // Stands in for the archiver: reports its arguments and working directory.
        fakeLha = root + "/fake-lha";
        std::ofstream(fakeLha) << "#!/bin/sh\n"
                                  "echo \"cwd=$(pwd)\"\n"
                                  "for a in \"$@\"; do echo \"arg=$a\"; done\n"
                                  "echo 'to stderr' >&2\n"
                                  "exit 3\n";
        chmod(fakeLha.c_str(), 0755);
        setenv("ZEK_LHA", fakeLha.c_str(), 1);
        startHost(cDir);
    }
};

}  // namespace

TEST_F(ProcessTest, ShellOutputIsShownHeadlessWithItsStatus)
{
    EXPECT_EQ(dosRunShell("echo hello; echo oops >&2; exit 7"), 7);
    EXPECT_NE(screen().find("hello"), std::string::npos) << screen();
    EXPECT_NE(screen().find("oops"), std::string::npos) << screen();
    // The line reaches the interpreter in the host charset.
    EXPECT_EQ(dosRunShell("echo \x95\x5C\x8C\x76\x8E\x5A"), 0);
    EXPECT_NE(screen().find("表計算"), std::string::npos) << screen();
}

TEST_F(ProcessTest, ShellStartsInTheCurrentDirectoryOfTheCurrentDrive)
{
    std::filesystem::create_directories(dDir + "/work");
    ASSERT_EQ(dosChDir("D:\\work"), 0);
    ASSERT_EQ(dosSetDrive(4), 0);
    EXPECT_EQ(dosRunShell("pwd -P"), 0);
    EXPECT_NE(screen().find(std::filesystem::canonical(dDir + "/work").string()), std::string::npos)
        << screen();
}

TEST_F(ProcessTest, ComspecNamesTheInterpreter)
{
    std::string shell = root + "/myshell";
    std::ofstream(shell) << "#!/bin/sh\necho \"myshell $1 [$2]\"\n";
    chmod(shell.c_str(), 0755);
    setenv("COMSPEC", shell.c_str(), 1);
    EXPECT_EQ(dosRunShell("DIR /W"), 0);
    EXPECT_NE(screen().find("myshell -c [DIR /W]"), std::string::npos) << screen();
    setenv("COMSPEC", "/nonexistent/shell", 1);
    EXPECT_EQ(dosRunShell("echo x"), -1);
    unsetenv("COMSPEC");
}

TEST_F(ProcessTest, ListingGoesToAFileAndArchivePathsBecomeHostPaths)
{
    writeFile("tools/TOOLS.LZH", "");
    writeFile("INNER.LZH", "");
    ASSERT_EQ(dosChDir("C:\\tools"), 0);
    std::filesystem::create_directories(dDir + "/work");
    ASSERT_EQ(dosChDir("D:\\work"), 0);
    ASSERT_EQ(dosSetDrive(4), 0);
    // Drive-relative: against C:'s current directory, not the current drive's.
    EXPECT_EQ(dosRunLhaList("C:tools.lzh", "ZEK.DAT"), 3);
    std::ifstream in(dDir + "/work/ZEK.DAT");
    std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string cwd = std::filesystem::canonical(dDir + "/work").string();
    EXPECT_EQ(listing, "cwd=" + cwd + "\narg=l\narg=" + cDir + "/tools/TOOLS.LZH\n");
    // A name that could mean something to a shell stays one argument.
    writeFile("tools/a b;rm -rf x.lzh", "");
    EXPECT_EQ(dosRunLhaList("C:A B;RM -RF X.LZH", "ZEK.DAT"), 3);
    std::ifstream in2(dDir + "/work/ZEK.DAT");
    std::string listing2((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
    EXPECT_NE(listing2.find("arg=" + cDir + "/tools/a b;rm -rf x.lzh\n"), std::string::npos) << listing2;
    // The listing file is never written through a link.
    ASSERT_EQ(unlink((dDir + "/work/ZEK.DAT").c_str()), 0);
    writeFile("victim", "keep");
    ASSERT_EQ(symlink((cDir + "/victim").c_str(), (dDir + "/work/ZEK.DAT").c_str()), 0);
    EXPECT_EQ(dosRunLhaList("C:tools.lzh", "ZEK.DAT"), -1);
    EXPECT_EQ(readFile("victim"), "keep");
}

TEST_F(ProcessTest, ExtractionRunsInTheCurrentDirectoryAndShowsItsMessages)
{
    writeFile("arc/OUTER.LZH", "");
    makeDir("TMP/$ZEK");
    ASSERT_EQ(dosChDir("C:\\arc"), 0);
    ASSERT_EQ(dosChDir("C:\\TMP\\$ZEK"), 0);
    EXPECT_EQ(dosRunLhaExtract("-m -q", "..\\..\\arc\\outer.lzh", "\x93\xFA\x96\x7B.TXT"), 3);
    std::string s = screen();
    EXPECT_NE(s.find("cwd=" + std::filesystem::canonical(cDir + "/TMP/$ZEK").string()), std::string::npos) << s;
    size_t at = 0;
    for (const std::string& arg : std::vector<std::string>{"arg=e", "arg=-m", "arg=-q", "arg=" + cDir + "/arc/OUTER.LZH"}) {
        size_t next = s.find(arg, at);
        EXPECT_NE(next, std::string::npos) << arg << " in order in\n" << s;
        if (next != std::string::npos) at = next;
    }
    // The member passes as the archive's own bytes; shown back as they are.
    EXPECT_NE(s.find("arg=日本.TXT"), std::string::npos) << s;
    EXPECT_NE(s.find("to stderr"), std::string::npos) << s;
}

#include <chrono>

#include "platform/console_backend.h"
#include "pty_run.h"

// On a terminal: what was drawn is on it before the archiver starts, and an
// Esc typed while the archiver runs is read as it comes, so its timeout has
// passed when the call returns: the key is there at once.
TEST_F(ProcessTest, OnATerminalTheScreenComesFirstAndKeysCountFromTheirArrival)
{
    std::string started = root + "/started";
    std::string slow = root + "/slow-lha";
    std::ofstream(slow) << "#!/bin/sh\ntouch " << started << "\nsleep 0.4\necho listed\n";
    chmod(slow.c_str(), 0755);
    setenv("ZEK_LHA", slow.c_str(), 1);
    writeFile("SLOW.LZH", "");
    long long startedAt = -1;
    bool shownFirst = false, typed = false;
    PtyRun run = runPty(
        [](FILE* out) {
            conPuts("x");
            consoleFlush();
            conPuts("BEFORE-THE-LISTING");   // within the drawing interval of the flush
            int status = dosRunLhaList("C:\\SLOW.LZH", "LIST.TXT");
            auto t0 = std::chrono::steady_clock::now();
            int ready = dosKeyReady();
            auto waited = std::chrono::steady_clock::now() - t0;
            int key = ready ? conGetKey() : -1;
            fprintf(out, "%d %d %d %lld", status, ready, key,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
        },
        [&](int master, const std::string& screen, long long ms) {
            if (startedAt < 0 && access(started.c_str(), F_OK) == 0) startedAt = ms;
            if (startedAt >= 0 && !typed && ms >= startedAt + 100) {
                shownFirst = screen.find("BEFORE-THE-LISTING") != std::string::npos;
                typed = ptyType(master, "\x1b");
            }
            return true;
        });
    ASSERT_TRUE(typed) << run.report;
    EXPECT_TRUE(shownFirst) << "the screen was not sent before the archiver ran";
    int status = -1, ready = -1, key = -1;
    long long waitedMs = -1;
    ASSERT_EQ(sscanf(run.report.c_str(), "%d %d %d %lld", &status, &ready, &key, &waitedMs), 4) << run.report;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(key, 27);
    EXPECT_LT(waitedMs, 40) << "the Esc's timeout was counted from when it was read";
    EXPECT_EQ(readFile("LIST.TXT"), "listed\n");
}

// On a terminal: what was drawn just before an extraction is sent before the
// archiver starts, and its messages as it writes them, each at once.
TEST_F(ProcessTest, OnATerminalTheArchiversMessagesAreSentAsTheyCome)
{
    std::string started = root + "/started", ending = root + "/ending";
    std::string slow = root + "/slow-lha";
    std::ofstream(slow) << "#!/bin/sh\ntouch " << started << "\nsleep 0.3\necho FIRST-MESSAGE\nsleep 0.02\n"
                        << "echo SECOND-MESSAGE\nsleep 0.5\ntouch " << ending << "\n";
    chmod(slow.c_str(), 0755);
    setenv("ZEK_LHA", slow.c_str(), 1);
    writeFile("SLOW.LZH", "");
    long long startedAt = -1;
    int drawnFirst = -1, secondBeforeEnd = -1;
    PtyRun run = runPty(
        [](FILE* out) {
            conPuts("x");
            consoleFlush();
            conPuts("WORKDIR-SHOWN\r\n");   // within the drawing interval of the flush
            fprintf(out, "%d", dosRunLhaExtract("-a0", "C:\\SLOW.LZH", "A.TXT"));
        },
        [&](int, const std::string& screen, long long ms) {
            if (startedAt < 0 && access(started.c_str(), F_OK) == 0) startedAt = ms;
            if (startedAt >= 0 && drawnFirst < 0 && ms >= startedAt + 150)
                drawnFirst = screen.find("WORKDIR-SHOWN") != std::string::npos;
            if (secondBeforeEnd < 0 && screen.find("SECOND-MESSAGE") != std::string::npos)
                secondBeforeEnd = access(ending.c_str(), F_OK) != 0;
            return true;
        });
    EXPECT_EQ(run.report, "0");
    EXPECT_EQ(drawnFirst, 1) << "the screen was not sent before the archiver ran";
    EXPECT_EQ(secondBeforeEnd, 1) << "a message came only when the archiver ended";
}
