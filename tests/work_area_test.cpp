// The run's own work directories: "$ZEK" in TMP as the core sees it lives in
// a directory private to the process, so runs at the same time never meet,
// and what dead runs left is removed at the next start.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "harness.h"
#include "platform/console/headless.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "test_support.h"
#include "tmux.h"

namespace fs = std::filesystem;

namespace {

class WorkAreaTest : public ZekTest {
protected:
    void SetUp() override
    {
        ZekTest::SetUp();
        unsetenv("XDG_RUNTIME_DIR");
        workAreaForceRunDir("");   // the real private directories
    }

    std::string tmpHost() { return cDir + "/TMP"; }

    // The real program in pipe mode, from C:\.
    Piped zek(const std::string& args, const std::string& env = "") { return runPiped(cDir, args, env, root + "/stderr"); }

    // The private directories of runs now in TMP.
    std::vector<std::string> runDirs(const std::string& dir)
    {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(".zek-run.", 0) == 0) out.push_back(e.path().string());
        return out;
    }

    // A tree of archives, nested ones among them, that takes a while to search.
    void archiveTree(int copies)
    {
        for (int i = 0; i < copies; i++) {
            copyFixture("OUTER.LZH", "ARC/D" + std::to_string(i) + "/OUTER.LZH");
            copyFixture("TOOLS.LZH", "ARC/D" + std::to_string(i) + "/TOOLS.LZH");
        }
    }
};

int modeOf(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Eight runs at once on one TMP, each with nested archives: every one ends
// normally with the whole result, and TMP holds nothing of theirs afterwards.
TEST_F(WorkAreaTest, EightRunsAtOnceOnOneTmpAllFinishWithFullResults)
{
    archiveTree(12);
    Piped alone = zek("/SN 'C:\\ARC' '*.*'");
    ASSERT_EQ(alone.code, 0) << alone.err;
    ASSERT_GT(std::count(alone.out.begin(), alone.out.end(), '\n'), 12 * 8);
    std::string script = "cd " + shellQuote(cDir) + " && for i in 1 2 3 4 5 6 7 8; do (" + shellQuote(ZEK_BINARY) +
                         " /SN 'C:\\ARC' '*.*' </dev/null >" + shellQuote(root) + "/out.$i 2>&1; echo $? >" +
                         shellQuote(root) + "/rc.$i) & done; wait";
    ASSERT_EQ(runShell(script), 0);
    for (int i = 1; i <= 8; i++) {
        SCOPED_TRACE("run " + std::to_string(i));
        EXPECT_EQ(readHostFile(root + "/rc." + std::to_string(i)), "0\n");
        EXPECT_EQ(readHostFile(root + "/out." + std::to_string(i)), alone.out);
    }
    EXPECT_TRUE(fs::is_empty(tmpHost()));
}

// A search while another run sits with an extracted member in its own work
// directory (a command open on it): the second search is not disturbed.
TEST_F(WorkAreaTest, AWorkDirectoryInUseStopsNoOtherRun)
{
    archiveTree(1);
    // A run "in use": its directory is locked and holds $ZEK with a member.
    std::string live = tmpHost() + "/.zek-run.1.inuse0";
    fs::create_directories(live + "/$ZEK");
    std::ofstream(live + "/$ZEK/README.TXT") << "being viewed";
    int fd = open(live.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    Piped r = zek("/SN 'C:\\ARC' '*.TXT'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("OUTER.LZH>INNER.LZH>DEEP.LZH>README.TXT"), std::string::npos) << r.out;
    EXPECT_EQ(readHostFile(live + "/$ZEK/README.TXT"), "being viewed");
    close(fd);
}

// What a dead run left is removed at start; a live run's directory, a link
// and anything else in TMP stay as they are.
TEST_F(WorkAreaTest, LeftoversOfDeadRunsAreRemovedAndNothingElse)
{
    archiveTree(1);
    std::string dead = tmpHost() + "/.zek-run.99999.dead00";
    fs::create_directories(dead + "/$ZEK/$ZEK");
    std::ofstream(dead + "/$ZEK/$ZEK/INNER.LZH") << "half";
    std::ofstream(dead + "/$ZEK/ZEK.DAT") << "listing";
    std::string live = tmpHost() + "/.zek-run.2.alive0";
    fs::create_directories(live + "/$ZEK");
    std::ofstream(live + "/$ZEK/KEEP.TXT") << "keep";
    int fd = open(live.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    fs::create_directories(root + "/elsewhere");
    std::ofstream(root + "/elsewhere/PRECIOUS") << "x";
    fs::create_directory_symlink(root + "/elsewhere", tmpHost() + "/.zek-run.3.link00");
    std::ofstream(tmpHost() + "/.zek-run.4.file00") << "a file, not ours";
    fs::create_directories(tmpHost() + "/$ZEK/OLD");   // not a run's: left alone
    fs::create_directories(tmpHost() + "/.zek-new.5.young0");   // being made by a run that starts

    Piped r = zek("/SN 'C:\\ARC' '*.TXT'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_EQ(readHostFile(live + "/$ZEK/KEEP.TXT"), "keep");
    EXPECT_TRUE(fs::is_symlink(tmpHost() + "/.zek-run.3.link00"));
    EXPECT_TRUE(fs::exists(root + "/elsewhere/PRECIOUS"));
    EXPECT_TRUE(fs::exists(tmpHost() + "/.zek-run.4.file00"));
    EXPECT_TRUE(fs::exists(tmpHost() + "/$ZEK/OLD"));
    EXPECT_TRUE(fs::exists(tmpHost() + "/.zek-new.5.young0"));
    close(fd);

    // Its lock gone, the second one is a dead run's too.
    r = zek("/L 'C:\\ARC' '*.TXT'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(live));
}

// The core's calls see C:\TMP\$ZEK; the host directory is private to the
// run, under an unpredictable name, and goes when the run ends.
TEST_F(WorkAreaTest, TheCoreSeesTmpZekWhileTheHostKeepsItPrivate)
{
    std::set<std::string> names;
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(chdir(cDir.c_str()), 0);
        std::string error;
        ASSERT_EQ(hostInit(&error), 0) << error;
        ASSERT_EQ(dosChDir("C:\\TMP"), 0);
        ASSERT_EQ(dosMkDir("$ZEK"), 0);
        ASSERT_EQ(dosChDir("$ZEK"), 0);
        char cur[DOS_PATH_SIZE];
        ASSERT_EQ(dosGetCurDir(0, cur, sizeof cur), 0);
        EXPECT_STREQ(cur, "C:\\TMP\\$ZEK");
        ASSERT_EQ(dosMkDir("$ZEK"), 0);
        EXPECT_EQ(dosMkDir("$ZEK"), -1);   // there already, as the core expects
        EXPECT_FALSE(fs::exists(tmpHost() + "/$ZEK"));
        std::vector<std::string> dirs = runDirs(tmpHost());
        ASSERT_EQ(dirs.size(), 1u);
        EXPECT_EQ(modeOf(dirs[0]), 0700);
        EXPECT_TRUE(fs::is_directory(dirs[0] + "/$ZEK/$ZEK"));
        names.insert(dirs[0]);
        // The failure message names the host directory.
        char host[DOS_PATH_SIZE];
        ASSERT_EQ(dosHostForm("C:\\TMP\\$ZEK\\$ZEK", host, sizeof host), 0);
        EXPECT_EQ(std::string(host), dirs[0] + "/$ZEK/$ZEK");
        ASSERT_EQ(dosRmDir("$ZEK"), 0);
        ASSERT_EQ(dosChDir(".."), 0);
        ASSERT_EQ(dosRmDir("$ZEK"), 0);
        ASSERT_EQ(dosChDir("C:\\"), 0);
    }
    EXPECT_EQ(names.size(), 2u) << "a fresh name for every run";
    ASSERT_EQ(chdir(cDir.c_str()), 0);
    std::string error;
    ASSERT_EQ(hostInit(&error), 0);   // the end of the last run
    EXPECT_TRUE(runDirs(tmpHost()).empty());
}

// The user's runtime directory (memory-backed) takes the work directories
// while it has room; one that is not private is not used.
TEST_F(WorkAreaTest, TheRuntimeDirectoryIsUsedWhenItIsPrivate)
{
    struct Case {
        int mode;
        bool used;
    };
    for (Case c : {Case{0700, true}, Case{0755, false}}) {
        SCOPED_TRACE(c.mode);
        std::string runtime = root + "/run" + std::to_string(c.mode);
        fs::create_directories(runtime);
        chmod(runtime.c_str(), static_cast<mode_t>(c.mode));
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ASSERT_EQ(chdir(cDir.c_str()), 0);
        std::string error;
        ASSERT_EQ(hostInit(&error), 0) << error;
        ASSERT_EQ(dosMkDir("C:\\TMP\\$ZEK"), 0);
        char host[DOS_PATH_SIZE];
        ASSERT_EQ(dosHostForm("C:\\TMP\\$ZEK", host, sizeof host), 0);
        std::string where = host;
        if (c.used) {
            EXPECT_EQ(where.rfind(runtime + "/zek/run.", 0), 0u) << where;
            EXPECT_TRUE(runDirs(tmpHost()).empty());
        } else {
            EXPECT_EQ(where.rfind(tmpHost() + "/.zek-run.", 0), 0u) << where;
        }
        EXPECT_TRUE(fs::is_directory(where));
        EXPECT_EQ(dosRmDir("C:\\TMP\\$ZEK"), 0);
    }
    // A real run on the runtime directory ends with it empty.
    archiveTree(1);
    std::string runtime = root + "/run448";
    Piped r = zek("/SN 'C:\\ARC' '*.TXT'", "XDG_RUNTIME_DIR=" + shellQuote(runtime));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("OUTER.LZH>INNER.LZH>DEEP.LZH>README.TXT"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(runtime + "/zek"));
}

// A mapped directory that is missing (an unmounted disc) is a drive that is
// not ready: other drives are searched as ever, a path on it is a bad path.
TEST_F(WorkAreaTest, AMissingDriveIsAnErrorOnlyWhenUsed)
{
    writeFile("A/README.TXT", "x");
    std::string drives = "ZEK_DRIVES=" + shellQuote("C=" + cDir + ";E=" + root + "/unmounted");
    Piped r = zek("'C:\\A' '*.TXT'", drives);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, cDir + "/A/README.TXT\n");
    r = zek("'E:\\' '*.TXT'", drives);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("E:\\：存在しません"), std::string::npos) << r.err;
    r = zek("'C:\\A' '*.TXT'", drives + " TMP='E:\\'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("TMP"), std::string::npos) << r.err;
}

// The run's directory is never made where another user could rename or
// replace it (a TMP writable by others without the sticky bit, or another
// user's): it goes to the user's own state directory then, and the run says so.
TEST_F(WorkAreaTest, AnUnsafeTmpSendsTheRunDirectoryToTheStateDirectory)
{
    struct Case {
        mode_t mode;
        bool nobodys;
        bool safe;
    };
    std::string state = root + "/home/.local/state/zek";
    for (Case c : {Case{0777, false, false}, Case{0775, false, false}, Case{0755, true, false},
                   Case{01777, false, true}, Case{0700, false, true}}) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.nobodys ? " nobody's" : ""));
        ASSERT_EQ(chmod(tmpHost().c_str(), c.mode), 0);
        ASSERT_EQ(chown(tmpHost().c_str(), c.nobodys ? 65534 : geteuid(), static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chdir(cDir.c_str()), 0);
        std::string error;
        ASSERT_EQ(hostInit(&error), 0) << error;
        ASSERT_EQ(dosMkDir("C:\\TMP\\$ZEK"), 0);
        char host[DOS_PATH_SIZE];
        ASSERT_EQ(dosHostForm("C:\\TMP\\$ZEK", host, sizeof host), 0);
        std::string where = host;
        EXPECT_EQ(where.rfind((c.safe ? tmpHost() : state) + "/.zek-run.", 0), 0u) << where;
        EXPECT_EQ(runDirs(tmpHost()).size(), c.safe ? 1u : 0u);
        EXPECT_EQ(dosRmDir("C:\\TMP\\$ZEK"), 0);
    }
    // A real run: its search goes on there, and it says so once.
    std::string error;
    ASSERT_EQ(hostInit(&error), 0) << error;   // the in-process run's directory goes
    ASSERT_EQ(chown(tmpHost().c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(tmpHost().c_str(), 0777), 0);
    archiveTree(1);
    Piped r = zek("/SN 'C:\\ARC' '*.TXT'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("OUTER.LZH>INNER.LZH>DEEP.LZH>README.TXT"), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("kept in " + state + " instead"), std::string::npos) << r.err;
    EXPECT_TRUE(runDirs(tmpHost()).empty());
    EXPECT_TRUE(runDirs(state).empty());
}

// Every way into the run's directory checks that it is the one made: one
// swapped for another (renamed away, another put in its place) stops the run
// with exit code 3, and what lies there now is left alone.
TEST_F(WorkAreaTest, ARunDirectorySwappedForAnotherStopsTheRun)
{
    ASSERT_EQ(chdir(cDir.c_str()), 0);
    std::string error;
    ASSERT_EQ(hostInit(&error), 0) << error;
    ASSERT_EQ(dosMkDir("C:\\TMP\\$ZEK"), 0);
    std::vector<std::string> dirs = runDirs(tmpHost());
    ASSERT_EQ(dirs.size(), 1u);
    std::string made = dirs[0];
    fs::rename(made, root + "/away");
    fs::create_directories(made + "/$ZEK");
    std::ofstream(made + "/$ZEK/THEIRS.TXT") << "x";
    int code = -1;
    try {
        dosChDir("C:\\TMP\\$ZEK");
    } catch (const HeadlessExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(fs::exists(made + "/$ZEK/THEIRS.TXT")) << "the other directory is not touched";
    EXPECT_TRUE(fs::is_empty(root + "/away")) << "the run's own is emptied";
}

// A TMP that cannot be written: the failure names the directory where the
// run's directory could not be made, on the screen and on standard error.
// (A listing needs none: the inner archive's extraction is what needs it.)
TEST_F(WorkAreaTest, AReadOnlyTmpIsNamedInTheFailure)
{
    copyFixture("OUTER.LZH", "ARC/OUTER.LZH");
    std::string script = "mount --bind " + shellQuote(tmpHost()) + " " + shellQuote(tmpHost()) +
                         " && mount -o remount,bind,ro " + shellQuote(tmpHost()) + " || exit 99; cd " +
                         shellQuote(cDir) + " && " + shellQuote(ZEK_BINARY) + " /LN 'C:\\ARC' '*.*' </dev/null >/dev/null 2>" +
                         shellQuote(root + "/err");
    int status = runShell("unshare -m sh -c " + shellQuote(script) + " 2>/dev/null");
    if (status == 99) GTEST_SKIP() << "no read-only bind mount here";
    EXPECT_EQ(status, 3);
    std::string err = readHostFile(root + "/err");
    EXPECT_NE(err.find("作業ディレクトリ：" + tmpHost() + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("/nonexistent"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot create a private work directory in " + tmpHost()), std::string::npos) << err;
}

// A message on a terminal breaks at blanks, never inside a word at column 80.
TEST(HostMessages, BreakAtBlanksOnATerminal)
{
    TmuxSession s(std::string(ZEK_BINARY) + " '*.TXT'; echo END",
                  {"ZEK_DRIVES=C=/;D=mnt/collections/pc98", "LC_ALL=C.UTF-8"}, "/tmp");
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("END"));
    std::vector<std::string> rows = paneRows(s.capture());
    std::string joined;
    for (const std::string& row : rows) {
        if (row.empty() || row == "END") continue;
        EXPECT_LT(row.size(), 80u) << row;
        size_t start = row.find_first_not_of(' ');
        joined += (joined.empty() ? "" : " ") + row.substr(start == std::string::npos ? 0 : start);
    }
    EXPECT_EQ(joined, "zek: ZEK_DRIVES: the directory of drive D: must be absolute, not \"mnt/collections/pc98\"");
}

}  // namespace
