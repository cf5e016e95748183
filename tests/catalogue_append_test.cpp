// The catalogue (option W) grows by whole lines only: runs killed at any
// moment, two writers at once and a crash's half line never leave a torn
// line or an entry under another directory's line.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "harness.h"
#include "lzh_builder.h"
#include "search_testing.h"
#include "test_support.h"
#include "tmux.h"

namespace fs = std::filesystem;

namespace {

enum { DIRS = 3, FILES_PER_DIR = 1500 };

class CatalogueAppendTest : public ZekTest {
protected:
    void SetUp() override
    {
        ZekTest::SetUp();
        unsetenv("XDG_RUNTIME_DIR");
        workAreaForceRunDir("");
    }

    // C:\T\Dk holds Dk_nnnn.TXT, so every entry tells its directory; C:\T\ARC
    // holds archives.
    void tree()
    {
        for (int d = 1; d <= DIRS; d++) {
            std::string dir = cDir + "/T/D" + std::to_string(d);
            fs::create_directories(dir);
            for (int n = 0; n < FILES_PER_DIR; n++) {
                char name[32];
                snprintf(name, sizeof name, "/D%d_%04d.TXT", d, n);
                std::ofstream(dir + name);
            }
        }
        copyFixture("OUTER.LZH", "T/ARC/OUTER.LZH");
        copyFixture("TOOLS.LZH", "T/ARC/TOOLS.LZH");
    }

    std::string catalogue() { return readHostFile(cDir + "/TMP/ZEK.DAT"); }

    pid_t startZek(const std::vector<std::string>& args) { return startQuietly(ZEK_BINARY, args, cDir); }
};

// Checks that the catalogue is made of whole CR LF lines, each a directory
// line or an entry line that lies under its own directory; counts entries.
::testing::AssertionResult wholeLines(const std::string& text, size_t* entries = nullptr)
{
    if (!text.empty() && text.compare(text.size() - 2, 2, "\r\n") != 0)
        return ::testing::AssertionFailure() << "the file ends inside a line";
    std::string dir;
    size_t count = 0, at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line.empty() || line.find_first_of("\r\n") != std::string::npos)
            return ::testing::AssertionFailure() << "a torn line near byte " << at;
        if (line.size() > 1 && line[1] == ':') {
            if (line.rfind("C:\\", 0) != 0) return ::testing::AssertionFailure() << "bad directory line " << line;
            dir = line;
            continue;
        }
        if (dir.empty()) return ::testing::AssertionFailure() << "an entry before any directory: " << line;
        bool inDk = dir.size() > 6 && dir.rfind("C:\\T\\D", 0) == 0 &&
                    line.rfind("D" + dir.substr(6) + "_", 0) == 0 && line.size() == 13;
        bool inArc = dir == "C:\\T\\ARC" && (line.rfind("OUTER.LZH", 0) == 0 || line.rfind("TOOLS.LZH", 0) == 0);
        if (!inDk && !inArc)
            return ::testing::AssertionFailure() << "entry " << line << " under the directory " << dir;
        count++;
    }
    if (entries) *entries = count;
    return ::testing::AssertionSuccess();
}

// /SLNW runs killed with each signal at random moments leave only whole
// lines; the next run then works and /R reads everything.
TEST_F(CatalogueAppendTest, KilledRunsLeaveOnlyWholeLines)
{
    tree();
    pid_t pid = startZek({"/SLNW", "C:\\T", "*.*"});
    ASSERT_EQ(exitStatusOf(pid), 0);
    size_t perRun = 0;
    ASSERT_TRUE(wholeLines(catalogue(), &perRun));
    ASSERT_GT(perRun, size_t(DIRS * FILES_PER_DIR));
    std::mt19937 random(12345);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL};
    int killed = 0;   // rounds that the signal ended half-way
    for (int round = 0; round < 12; round++) {
        int sig = signals[round % 4];
        SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(sig));
        pid = startZek({"/SLNW", "C:\\T", "*.*"});
        usleep(1000 + random() % 25000);   // a run takes about 30 ms
        kill(pid, sig);
        if (exitStatusOf(pid) == 128 + sig) killed++;
        ASSERT_TRUE(wholeLines(catalogue()));
    }
    EXPECT_GE(killed, 3) << "the runs ended before the signals came: nothing was tested";
    size_t before = 0;
    ASSERT_TRUE(wholeLines(catalogue(), &before));
    pid = startZek({"/SLNW", "C:\\T", "*.*"});
    EXPECT_EQ(exitStatusOf(pid), 0);
    size_t after = 0;
    ASSERT_TRUE(wholeLines(catalogue(), &after));
    EXPECT_EQ(after - before, perRun) << "a whole run's entries";
    pid = startZek({"/R", "C:\\TMP\\ZEK.DAT", "D1_0000.TXT"});
    EXPECT_EQ(exitStatusOf(pid), 0);
}

// Two writers at once: neither tears the other's lines nor files an entry
// under the other's directory line.
TEST_F(CatalogueAppendTest, TwoWritersAtOnceNeverInterleave)
{
    tree();
    for (int round = 0; round < 3; round++) {
        pid_t a = startZek({"/SW", "C:\\T", "*.*"});
        pid_t b = startZek({"/SW", "C:\\T", "*.*"});
        EXPECT_EQ(exitStatusOf(a), 0);
        EXPECT_EQ(exitStatusOf(b), 0);
    }
    size_t entries = 0;
    ASSERT_TRUE(wholeLines(catalogue(), &entries));
    EXPECT_EQ(entries, size_t(6 * (DIRS * FILES_PER_DIR + 2)));
}

// A half line left by a crash is ended before the next run appends, so the
// new directory line starts a line of its own.
TEST_F(CatalogueAppendTest, AHalfLineIsEndedBeforeANewRunAppends)
{
    writeFile("A/README.TXT", "x");
    struct Case {
        std::string left, expectedStart;
    };
    const Case cases[] = {
        {"C:\\OLD\r\nHALF.TX", "C:\\OLD\r\nHALF.TX\r\nC:\\A\r\nREADME.TXT   \r\n"},
        {"C:\\OLD\r\nHALF.TXT\r", "C:\\OLD\r\nHALF.TXT\r\nC:\\A\r\n"},
        {"C:\\OLD\r\n", "C:\\OLD\r\nC:\\A\r\n"},
        {"", "C:\\A\r\nREADME.TXT   \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        writeFile("TMP/ZEK.DAT", c.left);
        headlessStart(25, 3);
        headlessKeys("\r" + LEAVE_SELECTION);
        EXPECT_EQ(run({"/W", "C:\\A", "*.TXT"}), 1);
        EXPECT_EQ(readFile("TMP/ZEK.DAT").rfind(c.expectedStart, 0), 0u) << readFile("TMP/ZEK.DAT");
    }
}

// A catalogue that ends in a DOS end-of-file byte (Ctrl-Z) loses it before
// the append: /R stops at that byte, and with the index it reads the same.
TEST_F(CatalogueAppendTest, AFinalCtrlZGoesBeforeANewRunAppends)
{
    writeFile("A/README.TXT", "x");
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\OLD\r\nOLD.TXT\r\n\x1A", "C:\\OLD\r\nOLD.TXT\r\nC:\\A\r\nREADME.TXT   \r\n"},
        {"C:\\OLD\r\nOLD.TXT\x1A\x1A", "C:\\OLD\r\nOLD.TXT\r\nC:\\A\r\nREADME.TXT   \r\n"},
    };
    for (const auto& [left, expected] : cases) {
        SCOPED_TRACE(left);
        writeFile("TMP/ZEK.DAT", left);
        headlessStart(25, 3);
        headlessKeys("\r" + LEAVE_SELECTION);
        EXPECT_EQ(run({"/W", "C:\\A", "*.TXT"}), 1);
        EXPECT_EQ(readFile("TMP/ZEK.DAT"), expected);
        headlessStart(25, 3);
        headlessKeys("\r" + LEAVE_SELECTION);
        EXPECT_EQ(run({"/R", "C:\\TMP\\ZEK.DAT", "*.TXT"}), 1);
        EXPECT_EQ(storedEntries(), (Entries{{"C:\\OLD", "OLD.TXT      "}, {"C:\\A", "README.TXT   "}}));
    }
}

// A disk that fills while the catalogue is written: the run ends with its
// message and exit code 3, never as a success. Needs a small tmpfs (a
// mount namespace of its own).
TEST_F(CatalogueAppendTest, AFullDiskIsReportedWithExitCodeThree)
{
    tree();
    std::string tmp = cDir + "/TMP";
    std::string script = "mount -t tmpfs -o size=64k none " + shellQuote(tmp) + " || exit 99; " +
                         "dd if=/dev/zero of=" + shellQuote(tmp + "/filler") + " bs=1k count=40 2>/dev/null; " +
                         "cd " + shellQuote(cDir) + " && " + shellQuote(ZEK_BINARY) +
                         " /SW 'C:\\T' '*.*' </dev/null >/dev/null 2>" + shellQuote(root + "/err") + "; echo $? > " +
                         shellQuote(root + "/rc") + "; cp " + shellQuote(tmp + "/ZEK.DAT") + " " +
                         shellQuote(root + "/left.dat");
    int status = runShell("unshare -m sh -c " + shellQuote(script) + " 2>/dev/null");
    if (status != 0) GTEST_SKIP() << "no small tmpfs here (mounting is not allowed): " << status;
    EXPECT_EQ(readHostFile(root + "/rc"), "3\n");
    std::string err = readHostFile(root + "/err");
    EXPECT_NE(err.find("C:\\TMP\\ZEK.DAT に書き込めませんでした。"), std::string::npos) << err;
    EXPECT_NE(err.find("テンポラリを確認してください。"), std::string::npos) << err;

    // What the full disk left is ended by the next run, which then appends
    // whole lines of its own.
    std::string left = readHostFile(root + "/left.dat");
    ASSERT_FALSE(left.empty());
    writeFile("TMP/ZEK.DAT", left);
    pid_t pid = startZek({"/SW", "C:\\T", "*.*"});
    EXPECT_EQ(exitStatusOf(pid), 0);
    std::string now = catalogue();
    bool whole = left.size() >= 2 && left.compare(left.size() - 2, 2, "\r\n") == 0;
    ASSERT_EQ(now.compare(0, left.size(), left), 0);
    std::string added = now.substr(left.size());
    if (!whole) {
        ASSERT_EQ(added.rfind(left.back() == '\r' ? "\n" : "\r\n", 0), 0u);
        added = added.substr(left.back() == '\r' ? 1 : 2);
    }
    EXPECT_EQ(added.rfind("C:\\T\\", 0), 0u) << added.substr(0, 40);
    EXPECT_TRUE(wholeLines(added));
}

// A signal that ends an interactive run writes out the lines gathered so far,
// whole: here while the archiver lists the second file.
TEST_F(CatalogueAppendTest, ASignalWritesOutTheGatheredLinesWhole)
{
    writeFile("T/A.TXT", "a");
    writeFile("T/B.LZH", "b");
    std::string marker = root + "/listing", pidFile = root + "/pid";
    std::string archiver = root + "/slow-lha";
    std::ofstream(archiver) << "#!/bin/sh\n[ \"$1\" = l ] && touch " + shellQuote(marker) + " && sleep 5\nexit 0\n";
    chmod(archiver.c_str(), 0755);
    TmuxSession s("echo $$ > " + shellQuote(pidFile) + "; exec " + shellQuote(ZEK_BINARY) + " /LW 'C:\\T' '*.*'",
                  {"ZEK_DRIVES=C=" + cDir, "TMP=C:\\TMP", "HOME=" + root + "/home", "LC_ALL=C.UTF-8",
                   "ZEK_LHA=" + archiver, "XDG_RUNTIME_DIR", "ZEKS", "ZEKP", "ZEKD"},
                  cDir);
    if (!s.ok()) GTEST_SKIP() << s.error();
    ASSERT_TRUE(s.waitFor("開始しますか"));
    s.sendKey("Enter");
    for (int i = 0; i < 500 && !fs::exists(marker); i++) usleep(10000);
    ASSERT_TRUE(fs::exists(marker));
    pid_t pid = std::stoi(readHostFile(pidFile));
    kill(pid, SIGTERM);
    EXPECT_EQ(s.exitCode(), 128 + SIGTERM);
    EXPECT_EQ(catalogue(), "C:\\T\r\nA.TXT        \r\nB.LZH        \r\n");
}

// A file-size limit (ulimit -f) is a failed write like a full disk: exit 3
// with the message, the catalogue cut back to whole lines, never SIGXFSZ.
// The same for the work area copy of a stored inner archive.
TEST_F(CatalogueAppendTest, AFileSizeLimitIsAWriteErrorNotASignal)
{
    tree();
    struct Case {
        const char* name;
        std::string args;
    } cases[] = {
        {"catalogue", "/SW 'C:\\T' '*.*'"},
        {"inner archive", "/SNW 'C:\\NEST' '*.*'"},
    };
    writeFile("NEST/OUTER.LZH", storedArchive({{"INNER.LZH", storedArchive({{"X.TXT", std::string(64 * 1024, 'x')}})}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(cDir + "/TMP/ZEK.DAT");
        std::string err;
        int status = runShell("ulimit -f 32; cd " + shellQuote(cDir) + " && " + shellQuote(ZEK_BINARY) + " " + c.args +
                                  " </dev/null >/dev/null 2>" + shellQuote(root + "/err") + "; echo $?",
                              &err);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(err, "3\n");
        std::string text = catalogue(), msg = readHostFile(root + "/err");
        EXPECT_NE(msg.find("テンポラリを確認してください。"), std::string::npos) << msg;
        EXPECT_LE(text.size(), 32u * 1024);
        if (std::string(c.name) == "catalogue") {
            size_t entries = 0;
            EXPECT_TRUE(wholeLines(text, &entries));
            EXPECT_GT(entries, 1000u);   // what fits stays
            EXPECT_NE(msg.find("C:\\TMP\\ZEK.DAT に書き込めませんでした。"), std::string::npos) << msg;
        } else {
            // The outer archive and its inner one were gathered before the copy failed.
            EXPECT_EQ(text, "C:\\NEST\r\nOUTER.LZH    \r\nOUTER.LZH    >INNER.LZH\r\n");
        }
    }
}

// A signal that ends a piped run writes out the lines gathered so far, as
// in the terminal.
TEST_F(CatalogueAppendTest, ASignalEndingAPipedRunWritesOutTheGatheredLines)
{
    writeFile("T/A.TXT", "a");
    writeFile("T/B.LZH", "b");
    std::string marker = root + "/listing";
    std::string archiver = root + "/slow-lha";
    std::ofstream(archiver) << "#!/bin/sh\n[ \"$1\" = l ] && touch " + shellQuote(marker) + " && sleep 5\nexit 0\n";
    chmod(archiver.c_str(), 0755);
    setenv("ZEK_LHA", archiver.c_str(), 1);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        fs::remove(cDir + "/TMP/ZEK.DAT");
        fs::remove(marker);
        pid_t pid = startZek({"/LW", "C:\\T", "*.*"});
        for (int i = 0; i < 500 && !fs::exists(marker); i++) usleep(10000);
        ASSERT_TRUE(fs::exists(marker));
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(catalogue(), "C:\\T\r\nA.TXT        \r\nB.LZH        \r\n");
    }
    unsetenv("ZEK_LHA");
}

}  // namespace
