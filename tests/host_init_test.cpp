// Start-up of the platform: the default work area, the arguments, and the
// directory left behind in ZEK_CD_FILE.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"
#include "test_support.h"
#include "platform/console/headless.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

// Calls the platform's start-up and exit directly, without zekMain, so that a test can look at the
// environment and the files between the two steps.
class HostInitTest : public ZekTest {
protected:
    int init(std::string* error)
    {
        // The -1 keeps a failed chdir apart from the 1 that the tests expect when hostInit
        // refuses.
        if (chdir(cDir.c_str()) != 0) return -1;
        return hostInit(error);
    }
    int exitCode(int code)
    {
        // On the headless console dosExit ends by throwing HeadlessExit, which carries the code;
        // -1 means that it came back without throwing.
        try {
            dosExit(code);
        } catch (const HeadlessExit& e) {
            return e.code;
        }
        return -1;
    }
};

}  // namespace

TEST_F(HostInitTest, WorkAreaDefaultIsCreatedPrivate)
{
    // SetUp has set TMP to C:\TMP, and the default work area is chosen when TMP is unset.
    unsetenv("TMP");
    setenv("XDG_STATE_HOME", (cDir + "/state").c_str(), 1);
    std::string error;
    ASSERT_EQ(init(&error), 0) << error;
    struct stat st;
    ASSERT_EQ(lstat((cDir + "/state/zek").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_STREQ(dosGetEnv("TMP"), "C:\\state\\zek");
    // Without XDG_STATE_HOME it lies under the home directory; an existing one is reused.
    unsetenv("TMP");
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", (cDir + "/home").c_str(), 1);
    ASSERT_EQ(init(&error), 0) << error;
    EXPECT_STREQ(dosGetEnv("TMP"), "C:\\home\\.local\\state\\zek");
    // The start before this one has set TMP. Without unsetting it the third start would take that
    // value as given and never meet the existing directory.
    unsetenv("TMP");
    ASSERT_EQ(init(&error), 0) << error;
    EXPECT_STREQ(dosGetEnv("TMP"), "C:\\home\\.local\\state\\zek");
}

TEST_F(HostInitTest, TmpThatIsSetIsLeftAlone)
{
    // A host path, not a DOS path: start-up must pass it on unchanged and create no default
    // directory beside it.
    setenv("TMP", "/tmp", 1);
    setenv("XDG_STATE_HOME", (cDir + "/state").c_str(), 1);
    std::string error;
    ASSERT_EQ(init(&error), 0) << error;
    EXPECT_STREQ(dosGetEnv("TMP"), "/tmp");
    EXPECT_FALSE(exists("state/zek"));
}

TEST_F(HostInitTest, ForeignOrLinkedWorkAreaIsRefused)
{
    unsetenv("TMP");
    setenv("XDG_STATE_HOME", (cDir + "/state").c_str(), 1);
    makeDir("state");
    makeDir("elsewhere");
    // The link's target is a proper directory of the same user, so the link itself is the one
    // reason to refuse.
    ASSERT_EQ(symlink((cDir + "/elsewhere").c_str(), (cDir + "/state/zek").c_str()), 0);
    std::string error;
    EXPECT_EQ(init(&error), 1);
    EXPECT_NE(error.find("link"), std::string::npos) << error;
    // A refused start must not leave TMP pointing at the directory it turned down.
    EXPECT_EQ(getenv("TMP"), nullptr);

    if (geteuid() != 0) return;   // only root can give a directory away
    // unlink removes the link and not its target, which frees the name for a real directory that
    // is then given to another user.
    ASSERT_EQ(unlink((cDir + "/state/zek").c_str()), 0);
    makeDir("state/zek");
    passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown((cDir + "/state/zek").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    error.clear();
    EXPECT_EQ(init(&error), 1);
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

TEST_F(HostInitTest, WorkAreaOnNoDriveIsRefused)
{
    unsetenv("TMP");
    // root/state lies beside c and d, not below them, so no drive letter covers it and it has no
    // DOS path to put into TMP.
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    std::string error;
    EXPECT_EQ(init(&error), 1);
    EXPECT_NE(error.find("TMP"), std::string::npos) << error;
}

TEST_F(HostInitTest, ArgumentsReachTheCoreInCp932)
{
    std::string error;
    ASSERT_EQ(init(&error), 0) << error;
    // a2 is UTF-8: each kanji takes three bytes here and two in CP932, so E6 97 A5 becomes 93 FA.
    // a3 already holds 93 FA, and 93 cannot begin a UTF-8 character.
    char a0[] = "zek", a1[] = "/S", a2[] = "\xE6\x97\xA5\xE6\x9C\xAC*.LZH", a3[] = "\x93\xFA";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    char** core = hostCoreArgs(4, argv);
    EXPECT_STREQ(core[0], "zek");
    EXPECT_STREQ(core[1], "/S");
    EXPECT_STREQ(core[2], "\x93\xFA\x96\x7B*.LZH");
    EXPECT_STREQ(core[3], "\x93\xFA");   // not valid UTF-8: taken as CP932
    EXPECT_EQ(core[4], nullptr);
}

TEST_F(HostInitTest, CdFileGetsTheChosenDirectoryOrNothing)
{
    std::string cdFile = root + "/cd";
    setenv("ZEK_CD_FILE", cdFile.c_str(), 1);
    makeDir("Projects/Deep");
    std::string error;
    ASSERT_EQ(init(&error), 0) << error;
    // Old content shows that an exit without a mark empties the file instead of leaving a
    // directory from an earlier run.
    std::ofstream(cdFile) << "/stale/directory";
    EXPECT_EQ(exitCode(0), 0);
    EXPECT_EQ(readHostFile(cdFile), "");   // emptied: no directory was chosen

    ASSERT_EQ(init(&error), 0) << error;
    // The case differs from the disk on purpose: the file must receive the host's spelling,
    // Projects/Deep, not the one typed here.
    ASSERT_EQ(dosChDir("PROJECTS\\deep"), 0);
    dosMarkLeaveDirectory();
    EXPECT_EQ(exitCode(2), 2);
    EXPECT_EQ(readHostFile(cdFile), cDir + "/Projects/Deep");

    // A new start forgets the mark.
    ASSERT_EQ(init(&error), 0) << error;
    // The current directory may still be the one entered above; without a new mark nothing is
    // written.
    EXPECT_EQ(exitCode(0), 0);
    EXPECT_EQ(readHostFile(cdFile), "");

    // Never written through a link.
    unlink(cdFile.c_str());
    writeFile("victim", "keep");
    ASSERT_EQ(symlink((cDir + "/victim").c_str(), cdFile.c_str()), 0);
    ASSERT_EQ(init(&error), 0) << error;
    // The mark comes after init, which would clear it. It gives the exit a directory to write, so
    // an unchanged victim shows that the link was not followed.
    dosMarkLeaveDirectory();
    EXPECT_EQ(exitCode(0), 0);
    EXPECT_EQ(readFile("victim"), "keep");
    unsetenv("ZEK_CD_FILE");
}

// Without ZEKD the catalogue of the work area, when it is there, is the one
// that /R reads; a ZEKD of the user's own stays.
TEST_F(HostInitTest, ZekdDefaultsToTheWorkAreaCatalogue)
{
    struct Case {
        const char* tmp;          // nullptr: the default work area
        const char* zekd;         // set before start, or nullptr
        const char* catalogue;    // made below C:, or nullptr
        bool asDirectory;
        const char* want;         // ZEKD afterwards, nullptr: unset
    } cases[] = {
        {nullptr, nullptr, nullptr, false, nullptr},
        {nullptr, nullptr, "state/zek/ZEK.DAT", false, "C:\\state\\zek\\ZEK.DAT"},
        {"C:\\TMP", nullptr, nullptr, false, nullptr},
        {"C:\\TMP", nullptr, "TMP/ZEK.DAT", false, "C:\\TMP\\ZEK.DAT"},
        {"c:\\tmp", nullptr, "TMP/zek.dat", false, "C:\\TMP\\zek.dat"},
        {"C:\\", nullptr, "ZEK.DAT", false, "C:\\ZEK.DAT"},
        {"C:\\TMP", "D:\\MINE.DAT", "TMP/ZEK.DAT", false, "D:\\MINE.DAT"},
        {"C:\\TMP", nullptr, "TMP/ZEK.DAT", true, nullptr},
        {"/tmp", nullptr, nullptr, false, nullptr},   // refused by the start-up anyway
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tmp ? c.tmp : "(default)") + " " + (c.catalogue ? c.catalogue : "-"));
        // All rows share one C:, so a catalogue left by the row before would be found again and
        // give a wrong ZEKD.
        std::filesystem::remove_all(cDir + "/state");
        std::filesystem::remove_all(cDir + "/TMP");
        std::filesystem::remove(cDir + "/ZEK.DAT");
        makeDir("TMP");
        setenv("XDG_STATE_HOME", (cDir + "/state").c_str(), 1);
        if (c.tmp)
            setenv("TMP", c.tmp, 1);
        else
            unsetenv("TMP");
        // hostInit itself sets ZEKD in some rows; left over, it would pass for the user's own
        // value in the next.
        if (c.zekd)
            setenv("ZEKD", c.zekd, 1);
        else
            unsetenv("ZEKD");
        // Made before init because start-up looks for the catalogue then. For the default work
        // area this also creates state/zek, so that row starts with an existing directory.
        if (c.catalogue) {
            if (c.asDirectory)
                makeDir(c.catalogue);
            else
                writeFile(c.catalogue, "C:\\X\r\n");
        }
        std::string error;
        ASSERT_EQ(init(&error), 0) << error;
        const char* zekd = getenv("ZEKD");
        if (c.want) {
            EXPECT_STREQ(zekd, c.want);
        } else {
            // The message is streamed on failure alone, when zekd is not null.
            EXPECT_EQ(zekd, nullptr) << zekd;
        }
    }
}

// TMP in host form is the DOS path of the drive that maps it, as host paths
// on the command line are; one on no drive is left for the start-up to explain.
TEST_F(HostInitTest, TmpInHostFormIsTheDosPathOfItsDrive)
{
    makeDir("home/w");
    setenv("HOME", (cDir + "/home").c_str(), 1);
    const std::pair<std::string, std::string> cases[] = {
        {cDir + "/TMP", "C:\\TMP"},          {cDir + "/TMP/", "C:\\TMP"},
        {"~/w", "C:\\home\\w"},              {dDir, "D:\\"},
        {"/nowhere/on/a/drive", "/nowhere/on/a/drive"}, {"C:\\TMP", "C:\\TMP"},
    };
    for (const auto& [tmp, dos] : cases) {
        SCOPED_TRACE(tmp);
        setenv("TMP", tmp.c_str(), 1);
        std::string error;
        ASSERT_EQ(init(&error), 0) << error;
        EXPECT_STREQ(dosGetEnv("TMP"), dos.c_str());
    }
    // A real run keeps its catalogue there.
    writeFile("A/README.TXT", "x");
    Piped r = runPiped(cDir, "/W 'C:\\A' '*.TXT'", "TMP=" + shellQuote(cDir + "/TMP"), root + "/err");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readFile("TMP/ZEK.DAT"), "C:\\A\r\nREADME.TXT   \r\n");
}

// Started in a directory that no drive holds, the first drive is current at
// its root, and nothing is written for the shell to change into.
TEST_F(HostInitTest, StartedOutsideEveryDriveTheFirstDriveIsCurrent)
{
    writeFile("README.TXT", "x");
    makeDir("../outside");
    ASSERT_EQ(chdir((root + "/outside").c_str()), 0);
    std::string error;
    ASSERT_EQ(hostInit(&error), 0) << error;
    char cur[DOS_PATH_SIZE];
    ASSERT_EQ(dosGetCurDir(0, cur, sizeof cur), 0);
    EXPECT_STREQ(cur, "C:\\");
    std::string cdFile = root + "/cd";
    Piped r = runPiped(root + "/outside", "'*.TXT'",
                       "ZEK_DRIVES=" + shellQuote("D=" + dDir + ";C=" + cDir) + " ZEK_CD_FILE=" + shellQuote(cdFile),
                       root + "/err");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "") << "D: is first: its root holds no .TXT";
    r = runPiped(root + "/outside", "'*.TXT'", "ZEK_CD_FILE=" + shellQuote(cdFile), root + "/err");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, cDir + "/README.TXT\n");
    EXPECT_EQ(readHostFile(cdFile), "");
}

// A home where the work area cannot be made says why.
TEST_F(HostInitTest, AReadOnlyHomeIsReportedAsSuch)
{
    std::string home = root + "/home";
    std::string script = "mount --bind " + shellQuote(home) + " " + shellQuote(home) +
                         " && mount -o remount,bind,ro " + shellQuote(home) + " || exit 99; cd " + shellQuote(cDir) +
                         " && env -u TMP -u XDG_STATE_HOME HOME=" + shellQuote(home) + " " + shellQuote(ZEK_BINARY) +
                         " '*.TXT' </dev/null >/dev/null 2>" + shellQuote(root + "/err");
    int status = runShell("unshare -m sh -c " + shellQuote(script) + " 2>/dev/null");
    if (status == 99) GTEST_SKIP() << "no read-only bind mount here";
    EXPECT_EQ(status, 1);
    std::string err = readHostFile(root + "/err");
    EXPECT_NE(err.find("Read-only file system"), std::string::npos) << err;
}
