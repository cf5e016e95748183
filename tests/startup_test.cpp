// The start-up: command-line grammar, environment, the work area, and the
// checks and selection of search paths.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "command/command.h"
#include "console/console.h"
#include "core/directories.h"
#include "core/search_argument.h"
#include "core/search_options.h"
#include "driver/driver.h"
#include "harness.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "stored_screen.h"
#include "test_support.h"

namespace {

// One variable a case sets before the start-up runs; the helpers join name and value to the
// NAME=VALUE text that dosPutEnv takes.
struct EnvSetting {
    const char* name;
    const char* value;   // nullptr: unset
};

// The start-up runs inside the test process: its results are read from the globals it fills
// (pathList, searchOptions, searchArgument, directories), and a program exit arrives as a
// HeadlessExit exception. Those globals and the environment outlive a single run, so table-driven
// tests begin a case with a new headless screen, then init(), then the variables, then
// startOnly(). Variables put before init() would lose their TMP to it.
class StartupTest : public ZekTest {
protected:
    // Sets up the platform as the program does, from host directory `cwd`.
    void init(const std::string& cwd = "")
    {
        // The last argument makes setenv overwrite, so a TMP left by an earlier case, such as the
        // "C:" of the work area cases, does not reach the next one.
        setenv("TMP", "C:\\TMP", 1);   // the program's environment changes reach the host's
        // Without `cwd` the program starts in the root of C:, which is why the expected default
        // path list is "Vux,C:\".
        startHost(cwd.empty() ? cDir : cwd);
    }

    // Runs the start-up alone; -1 when it returned, else the exit code.
    int startOnly(const std::vector<std::string>& args)
    {
        CoreArgs argv(args);
        // Only HeadlessExit is caught; another exception passes through and fails the test instead
        // of looking like an exit code.
        try {
            startUp(argv.argc(), argv.argv());
        } catch (const HeadlessExit& e) {
            return e.code;
        }
        // The exits expected in these tests carry code 1, so -1 cannot be mistaken for one of
        // them.
        return -1;
    }

    // The start-up alone on a fresh screen, with ZEKS, ZEKP and ZEKD as `env`
    // sets them (empty otherwise).
    int startFresh(const std::vector<EnvSetting>& env, const std::vector<std::string>& args)
    {
        headlessStart(25, 3);
        init();
        // An empty value clears what the previous case put there; the settings of this case must
        // therefore come after this loop.
        for (const char* v : {"ZEKS", "ZEKP", "ZEKD"}) dosPutEnv((std::string(v) + "=").c_str());
        for (const EnvSetting& e : env) dosPutEnv((std::string(e.name) + "=" + e.value).c_str());
        return startOnly(args);
    }

    // Calls `f` and gives the exit code it ended with, -1 when it returned.
    template <typename F>
    int exitCodeOf(F f)
    {
        // The same convention as startOnly(), for calls made after the start-up, such as
        // showPathList and checkPath.
        try {
            f();
        } catch (const HeadlessExit& e) {
            return e.code;
        }
        return -1;
    }

    // Spells the options that are on in the fixed order B, S, L, N, W, R, whatever order they were
    // typed in: "/bsnlwr" comes out as "BLNR". A table that compares this text directly has to
    // list its letters in that order.
    static std::string options()
    {
        std::string s;
        if (searchOptions.optBeep) s += 'B';
        if (searchOptions.optSubdir) s += 'S';
        if (searchOptions.optLzh) s += 'L';
        if (searchOptions.optNlzh) s += 'N';
        if (searchOptions.optWrite) s += 'W';
        if (searchOptions.optRead) s += 'R';
        return s;
    }

    // Drives count from A: as 1, so 3 is C: and 4 is D:. The "(none)" given on failure equals no
    // directory, so a comparison with a path fails visibly.
    static std::string curDir(int drive)
    {
        char dir[DOS_PATH_SIZE];
        if (dosGetCurDir(drive, dir, sizeof dir) != 0) return "(none)";
        return dir;
    }
};

// Rows are recognised by this pointer, not by the text: `outcome == USAGE` compares addresses, so
// a row must name the constant and not repeat the literal.
const char* const USAGE = "usage";

// Options on the command line replace those of ZEKS: with "/sw" there, "/L" gives L alone. A ZEKS
// without its slash sets nothing. N brings L with it, and R drops S and W, so "/RSW" leaves just
// R. One argument after the options is the search argument, two are path list and search argument,
// a third is tolerated and a fourth gives the usage screen.
TEST_F(StartupTest, CommandLineGrammar)
{
    // The prefix in the expected lists shows how the list came about: a typed DOS list or ZEKP is
    // put in capitals as a whole, giving "VUX,", while the start directory is taken over as it is
    // behind "Vux,". The names have their extension removed, so "*.TXT" becomes "*", and
    // "arc/read*.doc" switches L on and leaves "READ*".
    struct Case {
        std::vector<EnvSetting> env;
        std::vector<std::string> args;
        const char* outcome;   // USAGE, or the options switched on
        const char* paths;     // pathList, or with R the result file
        const char* names;     // nameList
    } cases[] = {
        {{}, {"*.TXT"}, "", "Vux,C:\\", "Vux,*"},
        {{{"ZEKS", "/b"}}, {"*.TXT"}, "B", "Vux,C:\\", "Vux,*"},
        {{{"ZEKP", "d:\\x,c:"}}, {"*.TXT"}, "", "VUX,D:\\X,C:", "Vux,*"},
        {{}, {"A:,C:\\DOS", "*.TXT"}, "", "VUX,A:,C:\\DOS", "Vux,*"},
        {{}, {"/SL", "*.TXT"}, "SL", "Vux,C:\\", "Vux,*"},
        {{}, {"/S", "A:", "*.TXT"}, "S", "VUX,A:", "Vux,*"},
        {{}, {"/R", "OLD.DAT", "*.TXT"}, "R", "OLD.DAT", "Vux,*"},
        {{}, {"/r", "old.dat", "*.txt"}, "R", "OLD.DAT", "Vux,*"},
        {{{"ZEKD", "c:\\old.dat"}}, {"/R", "*.TXT"}, "R", "C:\\OLD.DAT", "Vux,*"},
        {{}, {"/R", "*.TXT"}, USAGE, "", ""},                        // ZEKD unset
        {{{"ZEKD", "C:\\NONE.DAT"}}, {"/R", "*.TXT"}, USAGE, "", ""},
        {{{"ZEKD", "C:\\OLD.DAT"}}, {"/R", "X.DAT", "*.TXT"}, USAGE, "", ""},  // ZEKD not consulted
        {{}, {"/R"}, USAGE, "", ""},
        {{}, {"/S"}, USAGE, "", ""},
        {{}, {}, USAGE, "", ""},
        {{}, {"A:", "*.TXT", "MORE", "MORE"}, USAGE, "", ""},
        {{{"ZEKS", "/sw"}}, {"*.DOC"}, "SW", "Vux,C:\\", "Vux,*"},
        {{{"ZEKS", "/sw"}}, {"/L", "*.DOC"}, "L", "Vux,C:\\", "Vux,*"},
        {{{"ZEKS", "SW"}}, {"*.DOC"}, "", "Vux,C:\\", "Vux,*"},
        {{}, {"/x*", "*.DOC"}, "", "Vux,C:\\", "Vux,*"},
        {{}, {"/N", "*.DOC"}, "LN", "Vux,C:\\", "Vux,*"},
        {{}, {"/RSW", "OLD.DAT", "*.TXT"}, "R", "OLD.DAT", "Vux,*"},
        {{}, {"/bsnlwr", "OLD.DAT", "*.TXT"}, "BLNR", "OLD.DAT", "Vux,*"},
        {{}, {"A:", "*.TXT", "MORE"}, "", "VUX,A:", "Vux,*"},
        {{}, {"A:"}, USAGE, "", ""},
        {{}, {"A:*.TXT"}, USAGE, "", ""},
        {{{"ZEKP", "D:\\"}}, {"C:\\", "*.TXT"}, "", "VUX,C:\\", "Vux,*"},
        {{}, {"c:/usr/share", "*.TXT"}, "", "VUX,C:\\USR\\SHARE", "Vux,*"},
        {{}, {"arc/read*.doc"}, "L", "Vux,C:\\", "Vux,READ*"},
    };
    // The R rows need a result file that exists, though an empty one will do. NONE.DAT and X.DAT
    // are not created, and their rows end at the usage screen.
    writeFile("OLD.DAT", "");
    for (const Case& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        int code = startFresh(c.env, c.args);
        if (c.outcome == USAGE) {
            EXPECT_EQ(code, 1) << label;
            EXPECT_TRUE(headlessScreenIs("banner/usage")) << label;
            continue;
        }
        // Stops the whole test, because after an exit the globals checked below could still hold
        // values of an earlier case.
        ASSERT_EQ(code, -1) << label << "\n" << screen();
        EXPECT_EQ(options(), c.outcome) << label;
        // With R the file to read takes the place of the search paths. The std::string on the
        // right makes this a comparison of contents, not of pointers.
        EXPECT_EQ(searchOptions.optRead ? directories.resultPath : pathList, std::string(c.paths)) << label;
        EXPECT_STREQ(searchArgument.nameList, c.names) << label;
    }
}

// Host directories where the path list stands: with two arguments left the
// first is always the path list, and in the option word's place an existing
// host directory is one too. Every DOS form keeps its meaning.
TEST_F(StartupTest, HostPathsOnTheCommandLine)
{
    makeDir("srv/pc98");
    // These two differ only in case, so the rows naming them show that the spelling is kept. This
    // needs a host file system that tells the two apart.
    makeDir("srv/Case");
    makeDir("srv/case");
    // Something that exists but is a plain file, for the second of the two error messages.
    writeFile("srv/file.txt", "");
    std::filesystem::create_directories(dDir + "/Data");
    // Exists on the host but lies in neither drive's directory, so it has no DOS name and its row
    // expects the message for a missing path.
    std::filesystem::create_directories(root + "/outside");
    const std::string pc98 = cDir + "/srv/pc98";
    // Host paths become drive paths with the host's spelling behind "Vux,", and an empty piece
    // drops out: ",,srv/Case" adds one path. A path starting with a drive letter stays a DOS form
    // even with forward slashes, so "C:/srv/pc98" is put in capitals. In a list with one bad path
    // the message names that piece as typed, not the whole list.
    struct Case {
        std::vector<EnvSetting> env;
        std::vector<std::string> args;
        const char* outcome;   // USAGE, the options switched on, or "bad path" with `paths` the message
        std::string paths;     // pathList
        const char* names;     // nameList
    } cases[] = {
        {{}, {"/S", pc98, "READ*.*"}, "S", "Vux,C:\\srv\\pc98", "Vux,READ*"},
        {{}, {pc98, "READ*.*"}, "", "Vux,C:\\srv\\pc98", "Vux,READ*"},
        {{{"ZEKS", "/sl"}}, {pc98, "READ*.*"}, "SL", "Vux,C:\\srv\\pc98", "Vux,READ*"},
        {{}, {"/S", "srv/pc98", "*.TXT"}, "S", "Vux,C:\\srv\\pc98", "Vux,*"},
        {{}, {"/S", ".", "*.TXT"}, "S", "Vux,C:\\", "Vux,*"},
        {{}, {"/S", pc98 + "," + dDir + "/Data", "*.TXT"}, "S", "Vux,C:\\srv\\pc98,D:\\Data", "Vux,*"},
        {{}, {pc98 + ",,srv/Case", "*.TXT"}, "", "Vux,C:\\srv\\pc98,C:\\srv\\Case", "Vux,*"},
        {{}, {"/S", cDir + "/srv/case", "*.TXT"}, "S", "Vux,C:\\srv\\case", "Vux,*"},   // spelled as on the host
        {{{"ZEKP", "D:\\"}}, {"/L", pc98, "*.TXT"}, "L", "Vux,C:\\srv\\pc98", "Vux,*"},
        {{}, {"/S", cDir + "/none", "*.TXT"}, "bad path", cDir + "/none：存在しません", ""},
        {{}, {"/S", root + "/outside", "*.TXT"}, "bad path", root + "/outside：存在しません", ""},
        {{}, {"/S", cDir + "/srv/file.txt", "*.TXT"}, "bad path", cDir + "/srv/file.txt：ディレクトリではありません", ""},
        {{}, {"/S", pc98 + ",srv/none", "*.TXT"}, "bad path", "srv/none：存在しません", ""},
        {{}, {"*.TXT", "MORE"}, "bad path", "*.TXT：存在しません", ""},
        {{}, {pc98}, USAGE, "", ""},   // a path list and no search argument
        // The DOS forms as before.
        {{}, {"/S/L", "*.TXT"}, "SL", "Vux,C:\\", "Vux,*"},   // no such host directory: options
        {{}, {"/S", "/*.DOC"}, "LS", "Vux,C:\\", "Vux,*"},
        {{}, {"/SL", "GAME*/X.*"}, "SL", "Vux,C:\\", "Vux,X"},
        {{}, {"/S", "C:\\srv", "*.TXT"}, "S", "VUX,C:\\SRV", "Vux,*"},
        {{}, {"C:/srv/pc98", "*.TXT"}, "", "VUX,C:\\SRV\\PC98", "Vux,*"},
        {{}, {"/S", "A:", "*.TXT"}, "S", "VUX,A:", "Vux,*"},
        {{}, {"*.TXT"}, "", "Vux,C:\\", "Vux,*"},
        {{}, {"srv"}, "", "Vux,C:\\", "Vux,SRV"},   // a single argument is the search argument
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        int code = startFresh(c.env, c.args);
        if (c.outcome == USAGE) {
            EXPECT_EQ(code, 1) << label;
            EXPECT_TRUE(headlessScreenIs("banner/usage")) << label;
            continue;
        }
        // Compared as text, unlike USAGE above, since the rows hold the literal itself.
        if (std::string(c.outcome) == "bad path") {
            EXPECT_EQ(code, 1) << label;
            EXPECT_EQ(row(1), c.paths) << label;
            EXPECT_EQ(headlessAttr(1, 1), ATTR_NOTICE) << label;
            EXPECT_EQ(headlessCursorShape(), 2) << label;
            continue;
        }
        ASSERT_EQ(code, -1) << label << "\n" << screen();
        std::string opts = options();
        // Both sides are sorted so that the order of letters in a row does not matter: "SL" from
        // options() matches a row that says "LS".
        std::sort(opts.begin(), opts.end());
        std::string want = c.outcome;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(opts, want) << label;
        EXPECT_EQ(std::string(pathList), c.paths) << label;
        EXPECT_STREQ(searchArgument.nameList, c.names) << label;
        // The status screen finds every path of the list (there is no A:).
        conWindow(1, 1, 80, 25);
        if (c.paths.find("A:") == std::string::npos) {
            // showPathList ends the program at a path it cannot find, so -1 means the converted
            // text in pathList leads back to real directories.
            EXPECT_EQ(exitCodeOf([] { showPathList(pathList); }), -1) << label << "\n" << screen();
        }
    }
}

// A path longer than a DOS path can be is no directory: cut to fit, its start
// would name another one (C:\ for the host path of slashes) and that one
// would be searched.
TEST_F(StartupTest, APathTooLongToHoldIsBadNotTheDirectoryItsStartNames)
{
    // Has to exist: a list cut short after "C:\srv" must name a real directory, or the wrong
    // result could not show up.
    makeDir("srv");
    // Adds "\." 3000 times. A "." stays in the same directory, so a cut between two pairs still
    // names C:\srv.
    std::string dots;
    while (dots.size() < 6000) dots += "\\.";
    // Cut anywhere among the 5000 slashes, this names the root of C:, which exists; only the whole
    // path ends in the missing "none".
    const std::string slashes = cDir + std::string(5000, '/') + "none";
    // Both forms, host and DOS, stand once alone and once before a good path, which must not hide
    // the bad one.
    const std::vector<std::string> cases[] = {
        {"/S", slashes, "*.TXT"},
        {"/S", slashes + ",srv", "*.TXT"},
        {"/S", "C:\\srv" + dots, "*.TXT"},
        {"/S", "C:\\srv" + dots + ",C:\\srv", "*.TXT"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[1].substr(0, 40));
        headlessStart(25, 3);
        init();
        int code = startOnly(args);
        // A host path is refused by the start-up itself, but a DOS path may pass it and be refused
        // only when the list is shown. Either place will do, so the second step runs only if the
        // first one returned.
        if (code == -1) code = exitCodeOf([] { showPathList(pathList); });
        EXPECT_EQ(code, 1) << screen();
        EXPECT_NE(screen().find("存在しません"), std::string::npos) << screen();
    }
}

// The directory named is the one searched, also where another one differs
// from it only in case.
TEST_F(StartupTest, PathsAreEnteredAsSpelled)
{
    // The two directories hold different files, so the name found tells which of them was
    // searched.
    writeFile("srv/Case/UPPER.TXT", "");
    writeFile("srv/case/LOWER.TXT", "");
    // For "C:\SRV\CASE" neither directory matches exactly, and "Case" wins because 'C' (0x43)
    // sorts before 'c' (0x63). The names in `found` are filled with blanks to 13 characters, as
    // the result file has them.
    struct Case {
        const char* path;       // a host directory, a DOS path, or none: the current directory
        const char* cwd;        // under C:
        const char* searched;   // as the result file names it
        const char* found;
    } cases[] = {
        {"srv/case", "", "C:\\srv\\case", "LOWER.TXT    "},
        {"srv/Case", "", "C:\\srv\\Case", "UPPER.TXT    "},
        {nullptr, "srv/case", "C:\\srv\\case", "LOWER.TXT    "},
        {nullptr, "srv/Case", "C:\\srv\\Case", "UPPER.TXT    "},
        {"C:\\SRV\\CASE", "", "C:\\srv\\Case", "UPPER.TXT    "},   // neither spelled so: the first in byte order
    };
    for (const Case& c : cases) {
        std::string label = std::string(c.path ? c.path : "-") + " from " + c.cwd;
        headlessStart(25, 3);
        // Without this, a run that writes nothing would be judged by the file of the case before.
        // In the first case there may be no such file, and the failure of remove does not matter.
        std::remove((cDir + "/TMP/ZEK.DAT").c_str());
        headlessKeys("\r\x1b\r\x1b");   // start, then leave the selection screen
        std::vector<std::string> args = {"/W"};
        if (c.path) args.push_back(c.path);
        args.push_back("*.TXT");
        EXPECT_EQ(run(args, cDir + "/" + c.cwd), 1) << label;
        // The whole file is compared, one directory line and one file line, so a search that also
        // entered the other directory would fail.
        EXPECT_EQ(readFile("TMP/ZEK.DAT"), std::string(c.searched) + "\r\n" + c.found + "\r\n") << label;
    }
}

// A bare name found along PATH is stored with the host's spelling, "C:\bin\old.dat", while a name
// typed with its directory is stored in capitals, "C:\BIN\OLD.DAT".
TEST_F(StartupTest, ResultFileIsLookedForAlongPath)
{
    writeFile("bin/old.dat", "");
    // Copied to a string at once, since the pointer from getenv need not survive the setenv that
    // follows.
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (cDir + "/bin:" + savedPath).c_str(), 1);
    struct Case {
        std::vector<EnvSetting> env;
        std::vector<std::string> args;
        const char* resultPath;   // nullptr: the usage screen
    } cases[] = {
        {{}, {"/R", "OLD.DAT", "*.TXT"}, "C:\\bin\\old.dat"},
        {{{"ZEKD", "old.dat"}}, {"/R", "*.TXT"}, "C:\\bin\\old.dat"},
        {{}, {"/R", "NONE.DAT", "*.TXT"}, nullptr},
        {{}, {"/R", "C:/bin/old.dat", "*.TXT"}, "C:\\BIN\\OLD.DAT"},
    };
    for (const Case& c : cases) {
        headlessStart(25, 3);
        init();
        // Clears the ZEKD of the row before; otherwise it would still be set in the rows that give
        // none.
        dosPutEnv("ZEKD=");
        for (const EnvSetting& e : c.env) dosPutEnv((std::string(e.name) + "=" + e.value).c_str());
        int code = startOnly(c.args);
        if (!c.resultPath) {
            EXPECT_EQ(code, 1) << c.args[1];
            continue;
        }
        EXPECT_EQ(code, -1) << c.args[1];
        EXPECT_STREQ(directories.resultPath, c.resultPath) << c.args[1];
    }
    // PATH belongs to the whole test process. The checks in the loop are EXPECTs, which carry on
    // after a failure; an ASSERT there would return before this line.
    setenv("PATH", savedPath.c_str(), 1);
}

// No path list is given, so the start directory serves as one and must reach pathList with its
// small letters intact.
TEST_F(StartupTest, StartDirectoryKeepsTheHostSpelling)
{
    makeDir("Docs/Old");
    init(cDir + "/Docs/Old");
    ASSERT_EQ(startOnly({"*.TXT"}), -1);
    EXPECT_STREQ(directories.startDir, "C:\\Docs\\Old");
    EXPECT_STREQ(pathList, "Vux,C:\\Docs\\Old");
}

// The saved texts keep the whole NAME=value form that dosPutEnv takes. For an empty variable that
// is just "LHARC=".
TEST_F(StartupTest, ArchiverVariablesAreSavedAndCleared)
{
    init();
    dosPutEnv("LHA=-x1");
    dosPutEnv("LHARC=");
    ASSERT_EQ(startOnly({"*.TXT"}), -1);
    EXPECT_STREQ(savedLha, "LHA=-x1");
    EXPECT_STREQ(savedLharc, "LHARC=");
    EXPECT_EQ(dosGetEnv("LHA"), nullptr);
    EXPECT_EQ(dosGetEnv("LHARC"), nullptr);
}

// TMP has to be a drive, a backslash and an existing directory, with nothing behind it. Only a
// root may end in a backslash: "C:\" passes, "C:\WORK\" does not. An accepted directory is stored
// as the host spells it, so "c:\work" becomes "C:\Work".
TEST_F(StartupTest, WorkArea)
{
    makeDir("Work");
    struct Case {
        const char* tmp;   // nullptr: unset
        const char* tmpDir;   // nullptr: the explanation, exit 1
    } cases[] = {
        {"c:\\work", "C:\\Work"},
        {"c:\\tmp", "C:\\TMP"},
        {"C:\\WORK", "C:\\Work"},
        {"C:\\", "C:\\"},
        {"d:\\", "D:\\"},
        {nullptr, nullptr},
        {"C:", nullptr},
        {"C: ", nullptr},
        {"A:", nullptr},
        {"C:\\WORK ", nullptr},
        {"C:\\WORK\\", nullptr},
        {"C:\\NONE", nullptr},
        {"Q:\\", nullptr},
        {"/tmp", nullptr},
        {"C/\\", nullptr},
    };
    for (const Case& c : cases) {
        const char* label = c.tmp ? c.tmp : "(unset)";
        headlessStart(25, 3);
        init();
        // An unset TMP is tested by putting an empty value, which replaces the C:\TMP that init()
        // has just set.
        dosPutEnv((std::string("TMP=") + (c.tmp ? c.tmp : "")).c_str());
        int code = startOnly({"*.TXT"});
        if (!c.tmpDir) {
            EXPECT_EQ(code, 1) << label;
            EXPECT_NE(screen().find("環境変数'TMP'に"), std::string::npos) << label;
        } else {
            EXPECT_EQ(code, -1) << label;
            EXPECT_STREQ(directories.tmpDir, c.tmpDir) << label;
        }
        // Nothing was left changed, whether it passed or not.
        EXPECT_EQ(dosGetDrive(), 3) << label;
        EXPECT_EQ(curDir(3), "C:\\") << label;
        EXPECT_EQ(curDir(4), "D:\\") << label;
    }
}

// With a good TMP "/S" or "A:" alone brings the usage screen, as in the grammar table. Here TMP is
// bad too, and the message about it shows that the work area is checked first. No arguments or
// four of them are refused even before that. The exit code is 1 in all rows, so only the screen
// tells the checks apart.
TEST_F(StartupTest, ArgumentCountIsCheckedBeforeTheWorkAreaAndTheRestAfterIt)
{
    struct Case {
        std::vector<std::string> args;
        const char* shows;
    } cases[] = {
        {{}, "使用方法"},
        {{"a", "b", "c", "d"}, "使用方法"},
        {{"/S"}, "環境変数'TMP'に"},
        {{"A:"}, "環境変数'TMP'に"},
    };
    for (const Case& c : cases) {
        headlessStart(25, 3);
        init();
        dosPutEnv("TMP=C:");
        EXPECT_EQ(startOnly(c.args), 1) << c.shows;
        EXPECT_NE(screen().find(c.shows), std::string::npos) << c.shows << "\n" << screen();
    }
}

TEST_F(StartupTest, WorkAreaOnAnotherDriveLeavesBothDrivesAsTheyWere)
{
    makeDir("Sub");
    std::filesystem::create_directories(dDir + "/Work");
    std::filesystem::create_directories(dDir + "/Else");
    init(cDir + "/Sub");
    // D: has a current directory of its own, and moving it leaves C: the current drive. Choosing
    // one other than the work area makes a missing restore visible.
    ASSERT_EQ(dosChDir("D:\\Else"), 0);
    dosPutEnv("TMP=D:\\WORK");
    ASSERT_EQ(startOnly({"*.TXT"}), -1);
    EXPECT_STREQ(directories.tmpDir, "D:\\Work");
    EXPECT_STREQ(directories.tmpDriveDir, "D:\\Else");
    EXPECT_EQ(dosGetDrive(), 3);
    EXPECT_EQ(curDir(3), "C:\\Sub");
    EXPECT_EQ(curDir(4), "D:\\Else");
    // The drives keep a directory each, but the host process has a single one, which must be back
    // at that of C: as well.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), cDir + "/Sub");
}

TEST_F(StartupTest, ShowPathListPrintsEveryPathAsTheSystemHasIt)
{
    makeDir("Sub");
    std::filesystem::create_directories(dDir + "/Data");
    init(cDir + "/Sub");
    ASSERT_EQ(dosChDir("D:\\Data"), 0);
    conWindow(1, 1, 80, 25);
    // The list mixes small letters, an empty piece, a drive without a directory and a path without
    // a leading backslash. Showing it must leave drive and directories as they were, which the
    // checks below compare.
    showPathList("Vux,c:\\,,d:,D:\\data,C:SUB");
    EXPECT_TRUE(headlessScreenIs("startup/path_list"));
    EXPECT_EQ(curDir(3), "C:\\Sub");
    EXPECT_EQ(curDir(4), "D:\\Data");
    EXPECT_EQ(dosGetDrive(), 3);
}

// A message appears only for a path on an existing drive, and it gives the path in capitals. The
// other rows still exit with 1 but leave row 1 empty.
TEST_F(StartupTest, BadSearchPaths)
{
    struct Case {
        const char* path;
        const char* message;   // row 1
    } cases[] = {
        {"C:\\NONE", "C:\\NONE：存在しません"},
        {"c:\\none\\x", "C:\\NONE\\X：存在しません"},
        {"\\DOS", ""},     // names no drive: no message
        {"Q:\\", ""},      // a drive that does not exist
        {"", ""},
    };
    for (const Case& c : cases) {
        headlessStart(25, 3);
        init();
        conWindow(1, 1, 80, 25);
        // Starts from the normal attribute, so ATTR_NOTICE in row 1 must come from checkPath.
        conSetAttr(ATTR_NORMAL);
        EXPECT_EQ(exitCodeOf([&] { checkPath(c.path); }), 1) << c.path;
        EXPECT_EQ(row(1), c.message) << c.path;
        if (c.message[0]) { EXPECT_EQ(headlessAttr(1, 1), ATTR_NOTICE) << c.path; }
        EXPECT_EQ(headlessCursorShape(), 2) << c.path;
        EXPECT_EQ(curDir(3), "C:\\") << c.path;
    }
}

// Paths count from 1, without the "Vux" prefix and without empty pieces, so in this list number 2
// is d:\data although an empty piece stands before it.
TEST_F(StartupTest, SelectSearchPathEntersTheNthPath)
{
    std::filesystem::create_directories(dDir + "/Data");
    std::filesystem::create_directories(dDir + "/Else");
    init();
    ASSERT_EQ(dosChDir("D:\\Else"), 0);
    const char* list = "Vux,C:\\,,d:\\data";
    EXPECT_EQ(selectSearchPath(list, 2), 0);
    // Here the chosen path stays entered, unlike in showPathList: the search is to run from it.
    EXPECT_EQ(dosGetDrive(), 4);
    EXPECT_EQ(curDir(4), "D:\\Data");
    EXPECT_STREQ(directories.pathDriveDir, "D:\\Else");   // kept for restoring
    EXPECT_EQ(selectSearchPath(list, 1), 0);
    EXPECT_EQ(dosGetDrive(), 3);
    EXPECT_EQ(curDir(3), "C:\\");
    // Numbers outside the list give -1 instead of ending the program: 3 is past the two paths, and
    // 0 lies before the first.
    EXPECT_EQ(selectSearchPath(list, 3), -1);
    EXPECT_EQ(selectSearchPath(list, 0), -1);
    // A bare prefix is an empty list, so even path 1 does not exist.
    EXPECT_EQ(selectSearchPath("Vux,", 1), -1);
}

}  // namespace
