// Child processes: the interpreter's output shown headless, the working
// directory a child starts in, and the archiver calls with their arguments.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include "harness.h"
#include "platform/process/archiver_child.h"
#include "test_support.h"
#include "platform/host/host.h"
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
    std::string listing = readHostFile(dDir + "/work/ZEK.DAT");
    std::string cwd = std::filesystem::canonical(dDir + "/work").string();
    EXPECT_EQ(listing, "cwd=" + cwd + "\narg=l\narg=" + cDir + "/tools/TOOLS.LZH\n");
    // A name that could mean something to a shell stays one argument.
    writeFile("tools/a b;rm -rf x.lzh", "");
    EXPECT_EQ(dosRunLhaList("C:A B;RM -RF X.LZH", "ZEK.DAT"), 3);
    std::string listing2 = readHostFile(dDir + "/work/ZEK.DAT");
    EXPECT_NE(listing2.find("arg=" + cDir + "/tools/a b;rm -rf x.lzh\n"), std::string::npos) << listing2;
    // The listing file is never written through a link.
    ASSERT_EQ(unlink((dDir + "/work/ZEK.DAT").c_str()), 0);
    writeFile("victim", "keep");
    ASSERT_EQ(symlink((cDir + "/victim").c_str(), (dDir + "/work/ZEK.DAT").c_str()), 0);
    EXPECT_EQ(dosRunLhaList("C:tools.lzh", "ZEK.DAT"), -1);
    EXPECT_EQ(readFile("victim"), "keep");
}

// Page faults of the children waited for: every program started adds some.
long childFaults()
{
    struct rusage ru;
    getrusage(RUSAGE_CHILDREN, &ru);
    return ru.ru_minflt;
}

// With our own zek-lha as the archiver the listing is made in-process, and is
// the very file, with the very status, that the program writes; a wrapper
// around it (any other program) is still run as a process.
TEST_F(ProcessTest, OwnArchiverListsInProcessWithTheProgramsListingAndStatus)
{
    const std::string wrapper = root + "/wrapped-lha";
    std::ofstream(wrapper) << "#!/bin/sh\nexec '" << ZEK_LHA_BINARY << "' \"$@\"\n";
    chmod(wrapper.c_str(), 0755);
    for (const char* f : {"TOOLS.LZH", "OUTER.LZH", "JAPAN.LZH", "SUBDIR.LZH", "LONGNAME.LZH", "TRUNC.LZH",
                          "BADHDR.LZH", "EMPTY.LZH"})
        copyFixture(f, std::string("arc/") + f);
    writeFile("arc/TEXT.LZH", "not an archive\n");
    makeDir("TMP/$ZEK");
    ASSERT_EQ(dosChDir("C:\\TMP\\$ZEK"), 0);
    // Level 2 times are shown in local time: the zone TZ names at the moment.
    for (const char* tz : {"UTC0", "JST-9"})
    for (const char* f : {"TOOLS.LZH", "OUTER.LZH", "JAPAN.LZH", "SUBDIR.LZH", "LONGNAME.LZH", "TRUNC.LZH",
                          "BADHDR.LZH", "EMPTY.LZH", "TEXT.LZH", "MISSING.LZH"}) {
        SCOPED_TRACE(std::string(f) + " TZ=" + tz);
        setenv("TZ", tz, 1);
        std::string archive = std::string("C:\\arc\\") + f;
        setenv("ZEK_LHA", wrapper.c_str(), 1);
        long before = childFaults();
        int processStatus = dosRunLhaList(archive.c_str(), "ZEK.DAT");
        EXPECT_GT(childFaults(), before) << "the wrapper runs as a process";
        std::string processListing = readFile("TMP/$ZEK/ZEK.DAT");
        setenv("ZEK_LHA", ZEK_LHA_BINARY, 1);
        before = childFaults();
        int ownStatus = dosRunLhaList(archive.c_str(), "ZEK.DAT");
        EXPECT_EQ(childFaults(), before) << "no process for our own archiver";
        EXPECT_EQ(ownStatus, processStatus);
        EXPECT_EQ(readFile("TMP/$ZEK/ZEK.DAT"), processListing);
    }
    EXPECT_EQ(screen().find("zek-lha"), std::string::npos) << "its messages go nowhere\n" << screen();
}

// A stored member is copied by our own archiver's code in-process; a
// compressed one (its decoder), and every failure, run the program, whose
// messages and status the caller gets as before. Either way the file, the
// status and the screen are those of the program.
TEST_F(ProcessTest, OwnArchiverExtractsStoredMembersInProcessAndTheRestInAChild)
{
    const std::string wrapper = root + "/wrapped-lha";
    std::ofstream(wrapper) << "#!/bin/sh\nexec '" << ZEK_LHA_BINARY << "' \"$@\"\n";
    chmod(wrapper.c_str(), 0755);
    for (const char* f : {"TOOLS.LZH", "JAPAN.LZH", "BADDATA.LZH", "TRUNC.LZH"}) copyFixture(f, std::string("arc/") + f);
    struct Case {
        std::string archive, member, file;   // file: the name written, if any
        bool inProcess;
    } cases[] = {
        {"TOOLS.LZH", "READ.TXT", "READ.TXT", true},        // lh0
        {"TOOLS.LZH", "prog.dat", "PROG.DAT", true},        // lh0, named in another case
        {"JAPAN.LZH", "\x83\x5C\x83\x74\x83\x67.TXT", "ソフト.TXT", true},
        {"TOOLS.LZH", "DOC.TXT", "DOC.TXT", false},         // lh5: a decoder
        {"TOOLS.LZH", "NONE.TXT", "", false},               // not there
        {"BADDATA.LZH", "READ.TXT", "", false},             // CRC error
        {"TRUNC.LZH", "DOC.TXT", "", false},                // cut short
    };
    makeDir("TMP/$ZEK");
    ASSERT_EQ(dosChDir("C:\\TMP\\$ZEK"), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive + " " + c.member);
        std::string archive = "C:\\arc\\" + c.archive;
        std::string results[2], screens[2];
        int status[2];
        for (int own = 0; own < 2; ++own) {
            setenv("ZEK_LHA", own ? ZEK_LHA_BINARY : wrapper.c_str(), 1);
            headlessStart(25, 3);
            long before = childFaults(), served = archiverCommandsServed();
            status[own] = dosRunLhaExtract("-a0n2", archive.c_str(), c.member.c_str());
            bool ranChild = childFaults() != before || archiverCommandsServed() != served;
            EXPECT_EQ(ranChild, !own || !c.inProcess) << (own ? "own archiver" : "wrapper");
            screens[own] = screen();
            std::vector<std::string> files;
            for (const auto& e : std::filesystem::directory_iterator(cDir + "/TMP/$ZEK")) {
                files.push_back(e.path().filename().string());
                results[own] += readHostFile(e.path().string());
                std::filesystem::remove(e.path());
            }
            EXPECT_EQ(files, c.file.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.file});
        }
        EXPECT_EQ(status[1], status[0]);
        EXPECT_EQ(status[1] == 0, !c.file.empty());
        EXPECT_EQ(results[1], results[0]);
        EXPECT_EQ(screens[1], screens[0]);
    }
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

#include "platform/console/console_backend.h"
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
