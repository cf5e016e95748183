// The drive table, DOS path resolution and the per-drive current directories.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"
#include "test_support.h"
#include "harness_user.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Wraps the lookup so a test can compare a drive's directory as a plain string. A failed lookup
// gives "<error>", which no DOS path equals, so an unmapped drive is expected like any other
// value. Drive 0 is the current drive; the letters count from A = 1, so C: is 3.
std::string curDirOf(int drive)
{
    char buf[DOS_PATH_SIZE];
    if (dosGetCurDir(drive, buf, sizeof buf) != 0) return "<error>";
    return buf;
}

// getcwd reports the directory with its links resolved, so callers compare it with fs::canonical
// of the path they expect, not with the path as they built it.
std::string processCwd()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

class DrivesTest : public ZekTest {
protected:
    // Without an argument the host starts at the root of C:. A test with its own ZEK_DRIVES sets
    // it before this call.
    void start(const std::string& cwd = "")
    {
        startHost(cwd.empty() ? cDir : cwd);
    }
};

}  // namespace

TEST_F(DrivesTest, WorkingDirectorySetsCurrentDriveAndDirectory)
{
    makeDir("Projects/Old");
    start(cDir + "/Projects/Old");
    EXPECT_EQ(dosGetDrive(), 3);
    EXPECT_EQ(curDirOf(0), "C:\\Projects\\Old");
    // A drive that does not hold the working directory starts at its root.
    EXPECT_EQ(curDirOf(4), "D:\\");
    EXPECT_EQ(curDirOf(5), "<error>");   // E: is not mapped
}

TEST_F(DrivesTest, LongestRootWins)
{
    fs::create_directories(cDir + "/inner/deep");
    // Both roots hold the working directory: through C: it would be C:\inner\deep, through E: it
    // is E:\deep. E: has the longer root, so drive 5 must win although C: comes first in the
    // table.
    setenv("ZEK_DRIVES", ("C=" + cDir + ";E=" + cDir + "/inner").c_str(), 1);
    start(cDir + "/inner/deep");
    EXPECT_EQ(dosGetDrive(), 5);
    EXPECT_EQ(curDirOf(0), "E:\\deep");
}

TEST_F(DrivesTest, BadDriveTablesAreRefusedWithAMessage)
{
    // "C=/;c=/tmp" is refused because a letter's case does not count, so it gives one drive twice;
    // "C=relative/dir" because a root has to start at '/'.
    const char* cases[] = {"", "C", "C=", "CC=/", "1=/", "C=relative/dir", "C=/;c=/tmp"};
    for (const char* spec : cases) {
        setenv("ZEK_DRIVES", spec, 1);
        ASSERT_EQ(chdir(cDir.c_str()), 0);
        std::string error;
        EXPECT_EQ(hostInit(&error), 1) << "ZEK_DRIVES=" << spec;
        EXPECT_NE(error.find("ZEK_DRIVES"), std::string::npos) << spec << ": " << error;
    }
}

// An unmounted disc in the table: the drive is there but not ready.
TEST_F(DrivesTest, AMissingDirectoryIsADriveThatIsNotReady)
{
    setenv("ZEK_DRIVES", ("C=" + cDir + ";E=" + cDir + "/missing").c_str(), 1);
    ASSERT_EQ(chdir(cDir.c_str()), 0);
    std::string error;
    ASSERT_EQ(hostInit(&error), 0) << error;
    // The table is accepted at start; only using the drive fails. The last check shows that both
    // refusals leave C: usable.
    EXPECT_EQ(dosChDir("E:\\"), -1);
    EXPECT_EQ(dosSetDrive(5), -1);
    EXPECT_EQ(dosChDir("C:\\"), 0);
}

// Started where no drive reaches, the first drive of the table is current at
// its root, even one that is not ready (whatever uses it then says so).
TEST_F(DrivesTest, WorkingDirectoryOnNoDriveStartsOnTheFirstDrive)
{
    // The first table puts D: before C:, so the order of the table decides and not the letter. The
    // second has only a root that does not exist.
    for (const std::string& table : {"D=" + dDir + ";C=" + cDir, std::string("C=/no/such/dir/anywhere")}) {
        SCOPED_TRACE(table);
        setenv("ZEK_DRIVES", table.c_str(), 1);
        ASSERT_EQ(chdir(root.c_str()), 0);
        std::string error;
        EXPECT_EQ(hostInit(&error), 0) << error;
        EXPECT_EQ(curDirOf(0), table[0] == 'D' ? "D:\\" : "C:\\");
    }
}

TEST_F(DrivesTest, ChangingDirectoryFollowsDosRules)
{
    // "Abc" and "aBC" can only stand side by side where the host file system tells case apart.
    // "abc" equals neither, so the smaller name in byte order is taken: 'A' (0x41) comes before
    // 'a' (0x61), which gives "Abc".
    makeDir("Abc/Sub");
    makeDir("aBC");
    makeDir("TMP2");
    writeFile("file.txt", "x");
    start();
    struct Case {
        const char* path;
        int result;
        const char* after;
    } cases[] = {
        {"C:\\Abc", 0, "C:\\Abc"},
        {"abc", 0, "C:\\Abc"},                 // case-insensitive: the smallest name
        {"ABC", 0, "C:\\Abc"},
        {"aBC", 0, "C:\\aBC"},                 // an exact match first
        {"C:/Abc/Sub", 0, "C:\\Abc\\Sub"},     // '/' taken as '\'
        {"Abc\\sub", 0, "C:\\Abc\\Sub"},
        {"C:\\Abc\\Sub\\..", 0, "C:\\Abc"},
        {"C:\\Abc\\Sub\\..\\..", 0, "C:\\"},
        {"C:\\Abc\\.", 0, "C:\\Abc"},
        {"\\", 0, "C:\\"},
        {"C:\\", 0, "C:\\"},
        {"C:", 0, "C:\\"},
        {"..", -1, "C:\\"},                    // no parent at a root
        {"C:\\Abc\\..\\..", -1, "C:\\"},
        {"C:\\Abc\\", -1, "C:\\"},             // a trailing '\' other than a root
        {"C:\\TMP2 ", -1, "C:\\"},             // a blank the name lacks
        {"C:\\Abc\\\\Sub", -1, "C:\\"},
        {"nothere", -1, "C:\\"},
        {"file.txt", -1, "C:\\"},              // not a directory
        {"E:\\", -1, "C:\\"},                  // no such drive
    };
    for (const Case& c : cases) {
        // Back to the root before each case, so relative paths do not depend on the case before. A
        // refused change must leave the drive here, which is why every -1 row expects "C:\".
        ASSERT_EQ(dosChDir("C:\\"), 0);
        EXPECT_EQ(dosChDir(c.path), c.result) << c.path;
        EXPECT_EQ(curDirOf(0), c.after) << c.path;
    }
    // Relative paths go on from the current directory.
    ASSERT_EQ(dosChDir("abc"), 0);
    ASSERT_EQ(dosChDir("SUB"), 0);
    EXPECT_EQ(curDirOf(0), "C:\\Abc\\Sub");
    EXPECT_EQ(processCwd(), fs::canonical(cDir + "/Abc/Sub").string());
}

TEST_F(DrivesTest, EachDriveKeepsItsOwnDirectory)
{
    fs::create_directories(dDir + "/Work/Inner");
    start();
    std::string cwdBefore = processCwd();
    EXPECT_EQ(dosChDir("D:WORK"), 0);             // drive-relative, D: is not current
    EXPECT_EQ(dosChDir("D:inner"), 0);
    EXPECT_EQ(curDirOf(4), "D:\\Work\\Inner");
    EXPECT_EQ(dosGetDrive(), 3);
    // Changing the directory of a drive that is not current only moves what is remembered for it;
    // the process stays where it was until dosSetDrive makes that drive current.
    EXPECT_EQ(processCwd(), cwdBefore);
    EXPECT_EQ(dosChDir("D:.."), 0);
    EXPECT_EQ(curDirOf(4), "D:\\Work");
    EXPECT_EQ(dosSetDrive(4), 0);
    EXPECT_EQ(dosGetDrive(), 4);
    EXPECT_EQ(processCwd(), fs::canonical(dDir + "/Work").string());
    // A refused switch keeps D: current.
    EXPECT_EQ(dosSetDrive(5), -1);
    EXPECT_EQ(dosGetDrive(), 4);
    EXPECT_EQ(curDirOf(3), "C:\\");
}

TEST_F(DrivesTest, DirectoryWithoutSearchPermissionCannotBeEntered)
{
    makeDir("locked");
    makeDir("open");
    chmod(root.c_str(), 0755);
    chmod(cDir.c_str(), 0755);
    chmod((cDir + "/open").c_str(), 0755);
    // Mode 0644 has no search bit: the directory can be read but not entered.
    chmod((cDir + "/locked").c_str(), 0644);
    // Root passes permission checks, so this has to run as an ordinary user. Each return code
    // names the step that failed.
    int result = runAsUser([this] {
        std::string error;
        if (chdir(cDir.c_str()) != 0 || hostInit(&error) != 0) return 10;
        if (dosChDir("open") != 0) return 11;
        if (dosChDir("..\\locked") != -1) return 12;
        return 0;
    });
    chmod((cDir + "/locked").c_str(), 0755);
    EXPECT_EQ(result, 0);
}

// The walk enters a delivered directory where chdir could (a directory it
// may search), lists it there, and comes back up; as an ordinary user too.
TEST_F(DrivesTest, TheWalkEntersWhatItMaySearch)
{
    makeDir("w/open/inner");
    makeDir("w/locked");
    makeDir("w/after");
    writeFile("w/open/inner/f.txt", "x");
    writeFile("w/locked/g.txt", "x");
    chmod(root.c_str(), 0755);
    chmod(cDir.c_str(), 0755);
    for (const char* d : {"/w", "/w/open", "/w/open/inner", "/w/after"}) chmod((cDir + d).c_str(), 0755);
    chmod((cDir + "/w/locked").c_str(), 0644);
    // Runs once as an ordinary user, who must be refused at "locked", and once as the test's own
    // user, who gets in there when that is root. It sets the directory and the host up anew, so
    // neither run depends on the other.
    auto check = [this](bool searchesAll) {
        std::string error;
        if (chdir(cDir.c_str()) != 0 || hostInit(&error) != 0 || dosChDir("w") != 0) return 10;
        struct Step {
            const char* name;
            int entered;        // what dosChDirFound gives
            const char* files;  // the files listed there
        } steps[] = {{"open", 0, ""}, {"inner", 0, "f.txt"}};
        // Each step goes down from the one before: "inner" is looked up in w\open.
        for (const Step& s : steps) {
            if (dosChDirFound(s.name, DOS_SPELLED_CONVERTED) != s.entered) return 11;
            DosFind f;
            std::string files;
            // The mask 0x06 leaves directories out, so "open" lists nothing although it holds
            // "inner".
            for (int rc = dosFindFirst("*.*", 0x06, &f); rc == 0; rc = dosFindNext(&f)) files += f.name;
            if (files != s.files) return 12;
        }
        if (curDirOf(0) != "C:\\w\\open\\inner") return 13;
        if (dosChDirUp() != 0 || dosChDirUp() != 0 || curDirOf(0) != "C:\\w") return 14;
        if (dosChDirFound("locked", DOS_SPELLED_CONVERTED) != (searchesAll ? 0 : -1)) return 15;
        // Only a directory that was entered is left again. After a refusal the walk still stands
        // in w, and one more step up would end in C:\, where "after" is not found.
        if (searchesAll && dosChDirUp() != 0) return 16;
        if (dosChDirFound("missing", DOS_SPELLED_CONVERTED) != -1) return 17;
        if (dosChDirFound("after", DOS_SPELLED_CONVERTED) != 0 || curDirOf(0) != "C:\\w\\after") return 18;
        return 0;
    };
    int asUser = runAsUser([&] { return check(false); });
    EXPECT_EQ(check(geteuid() == 0), 0);
    // Without the search bit an ordinary user could not remove g.txt from the directory.
    chmod((cDir + "/w/locked").c_str(), 0755);
    EXPECT_EQ(asUser, 0);
}

TEST_F(DrivesTest, SplitPathKeepsWholeNames)
{
    // The drive keeps its colon, the directory both its separators and the extension its dot, so
    // the four parts joined give the path again, apart from '/' turned into '\' and the dropped
    // blanks.
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* name;
        const char* ext;
    } cases[] = {
        {"C:\\DOC\\README.TXT", "C:", "\\DOC\\", "README", ".TXT"},
        {"C:\\archives\\collection.tar.lzh", "C:", "\\archives\\", "collection.tar", ".lzh"},
        {"verylongname.document", "", "", "verylongname", ".document"},
        {"D:NAME", "D:", "", "NAME", ""},
        {"C:/usr/share/", "C:", "\\usr\\share\\", "", ""},
        {"ABC.LZH   ", "", "", "ABC", ".LZH"},            // filling blanks fall away
        {"..", "", "", "..", ""},
        {"\\\x95\\\\\x95\\.TXT", "", "\\\x95\\\\", "\x95\\", ".TXT"},   // 0x5C as a trail byte
        // 0xFD and 0xFE lead bytes too, as the search takes names apart
        {"\\\xFD\\\\\xFE\\.TXT", "", "\\\xFD\\\\", "\xFE\\", ".TXT"},
    };
    for (const Case& c : cases) {
        char drive[DOS_PATH_SIZE], dir[DOS_PATH_SIZE], name[DOS_PATH_SIZE], ext[DOS_PATH_SIZE];
        // In the bytes 5C 95 5C 5C 95 5C 2E, the 5C behind each 95 belongs to a character. The
        // directory is therefore 5C 95 5C 5C and the name 95 5C; a split at the last 5C byte would
        // leave the name empty.
        dosSplitPath(c.path, drive, dir, name, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
}

TEST_F(DrivesTest, SearchPathLooksHereThenAlongPathThenConfigDirectory)
{
    writeFile("bin/ZEK.CFG", "from path");
    writeFile("home/.config/zek/ONLY.CFG", "from config");
    writeFile("work/here.cfg", "here");
    makeDir("home/.config/zek");
    // HOME lies below the root of C:, so a file found in its .config/zek can be given back as a
    // DOS path.
    setenv("HOME", (cDir + "/home").c_str(), 1);
    // Copied into a string, because setenv may invalidate what getenv returned. PATH belongs to
    // the whole process and is put back at the end.
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // A missing directory and a relative one stand before bin; the search has to get past both.
    setenv("PATH", ("/nonexistent:relative:" + cDir + "/bin").c_str(), 1);
    start(cDir + "/work");
    char found[DOS_PATH_SIZE];
    EXPECT_EQ(dosSearchPath("HERE.CFG", 0, found, sizeof found), 0);
    EXPECT_STREQ(found, "C:\\work\\here.cfg");
    EXPECT_EQ(dosSearchPath("zek.cfg", 0, found, sizeof found), 0);
    EXPECT_STREQ(found, "C:\\bin\\ZEK.CFG");
    // The second argument decides whether the config directory is searched at all: the same name
    // fails with 0 and is found with 1.
    EXPECT_EQ(dosSearchPath("ONLY.CFG", 0, found, sizeof found), -1);
    EXPECT_EQ(dosSearchPath("ONLY.CFG", 1, found, sizeof found), 0);
    EXPECT_STREQ(found, "C:\\home\\.config\\zek\\ONLY.CFG");
    EXPECT_EQ(dosSearchPath("NONE.CFG", 1, found, sizeof found), -1);
    setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(DrivesTest, DriveBehindALinkHoldsTheWorkingDirectory)
{
    fs::create_directories(dDir + "/data/sub");
    ASSERT_EQ(symlink((dDir + "/data").c_str(), (root + "/datalink").c_str()), 0);
    // D: at "/" holds every absolute path, so it would take the working directory if E: were
    // compared by its link name. Only the resolved root of E: is a prefix of the reported path,
    // and it is longer than "/".
    setenv("ZEK_DRIVES", ("C=" + cDir + ";D=/;E=" + root + "/datalink").c_str(), 1);
    start(dDir + "/data/sub");   // the kernel reports the resolved path
    EXPECT_EQ(dosGetDrive(), 5);
    EXPECT_EQ(curDirOf(0), "E:\\sub");
    char found[DOS_PATH_SIZE];
    std::ofstream(dDir + "/data/sub/TOOL.CFG") << "x";
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // This PATH entry is spelled through the link, unlike the working directory above, and must
    // still come out as E:\sub.
    setenv("PATH", (root + "/datalink/sub").c_str(), 1);
    // Away from E:\sub, so that TOOL.CFG can only be found along PATH and not in the current
    // directory.
    ASSERT_EQ(chdir(cDir.c_str()), 0);
    ASSERT_EQ(dosSetDrive(3), 0);
    EXPECT_EQ(dosSearchPath("TOOL.CFG", 0, found, sizeof found), 0);
    EXPECT_STREQ(found, "E:\\sub\\TOOL.CFG");
    setenv("PATH", oldPath.c_str(), 1);
}
