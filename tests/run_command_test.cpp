// Command expansion and execution: the line put together from a template and
// the chosen name, the editor's starting cursor, the shell quoting, and what
// the command finds (directory, environment) and leaves behind.
#include <string>
#include <vector>

#include "command/command.h"
#include "command_fixture.h"
#include "console/console.h"
#include "console/messages.h"
#include "core/directories.h"
#include "core/result_store.h"
#include "core/run_state.h"
#include "core/search_options.h"
#include "core/selection.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "stored_screen.h"

namespace {

// Drives the path from a command template and a chosen entry to a finished shell run, with the
// keys scripted in advance and the console kept in memory. A test starts the core, queues the keys
// and hands over entry, directory, chain level and template. It then checks the shell's log for
// the line that arrived, and the screen, the files and the current directories for what the
// command did. Log and key queue are shared state: the log grows with each command until it is
// removed, and keys nobody read stay queued, so counts depend on what ran before in the same test.
class RunCommandTest : public CommandTest {};

// The letter and colon turn into two blanks, so the command starts in column 3. The placeholder is
// 12 bytes wide and a shorter name is filled to that width: ABC.TXT gets 5 blanks, and with the
// template's own blank 6 stand before -n. A 13-byte name gets no fill and pushes the rest one
// column right.
TEST_F(RunCommandTest, PlaceholderIsReplacedAsTheLineExpects)
{
    struct Case {
        const char* what;
        const char* command;
        const char* name;
        const char* line;   // as the interpreter gets it, trailing blanks dropped
    };
    const Case cases[] = {
        {"letter and colon only", "A:", "README.TXT", ""},
        {"Enter", "  " PLACEHOLDER, "README.TXT", "  README.TXT"},
        {"letter, colon, placeholder", "B:" PLACEHOLDER, "README.TXT", "  README.TXT"},
        {"only the first of two", "A:echo ZEK-FILENAME ZEK-FILENAME", "README.TXT",
         "  echo README.TXT   ZEK-FILENAME"},
        {"lower case stays", "A:echo zek-filename", "README.TXT", "  echo zek-filename"},
        {"7-byte name keeps the columns", "A:echo ZEK-FILENAME -n", "ABC.TXT", "  echo ABC.TXT      -n"},
        {"12-byte name fills it", "A:echo ZEK-FILENAME|", "ABCDEFGH.TXT", "  echo ABCDEFGH.TXT|"},
        {"13-byte name makes the line grow", "A:echo ZEK-FILENAME|", "LONGNAME1.TXT",
         "  echo LONGNAME1.TXT|"},
        {"plain bytes are not quoted", "A:echo ZEK-FILENAME", "a-b_c+d,e@f%g=h.txt",
         "  echo a-b_c+d,e@f%g=h.txt"},
    };
    startCore();
    makeDir("DATA");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is appended to, so it is emptied for each case; otherwise the check for exactly
        // one line would fail from the second case on.
        std::remove(shellLog.c_str());
        ASSERT_TRUE(runOn(entryOf({c.name}), "C:\\DATA", 1, c.command));
        std::vector<std::string> lines = shellLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(rtrim(lines[0]), c.line);
    }
}

// The editor's state when it waits for the first key.
struct EditorStart {
    // Row 2 is where the editor stands; trailing blanks are dropped, so the fill behind a short
    // name does not show here.
    std::string row2;
    // Counted from 1, so column 2 lies behind the first of the two leading blanks.
    int column;
};

// The cursor is either on column 2, ready for a command word in front of the name, or one blank
// behind the text, ready for arguments. The second position is the trimmed length plus 2: "
// PROG.EXE" has 10 bytes and gives 12, "  cat README.TXT" has 16 and gives 18.
TEST_F(RunCommandTest, EditorCursorStandsWhereTheNextWordBelongs)
{
    struct Case {
        const char* command;
        const char* name;
        const char* row2;
        int column;
    };
    const Case cases[] = {
        {"A:", "README.TXT", "", 2},                               // one blank, cursor on column 2
        {"  " PLACEHOLDER, "README.TXT", "  README.TXT", 2},         // in front of the name
        {"  " PLACEHOLDER, "PROG.EXE", "  PROG.EXE", 12},            // behind the name and a blank
        {"  " PLACEHOLDER, "TOOL.COM", "  TOOL.COM", 12},
        {"  " PLACEHOLDER, "RUN.BAT", "  RUN.BAT", 11},
        {"  " PLACEHOLDER, "prog.exe", "  prog.exe", 2},             // the marks are upper case
        {"Z:" PLACEHOLDER, "README.TXT", "  README.TXT", 2},         // like Enter
        {"  " PLACEHOLDER, "notes-2024.txt", "  notes-2024.txt", 2},  // a longer name too
        {"  " PLACEHOLDER, "my notes.txt", "  'my notes.txt'", 2},    // and a quoted one
        {"  " PLACEHOLDER, "installer.EXE", "  installer.EXE", 17},
        {"A:" PLACEHOLDER " -v", "README.TXT", "  README.TXT   -v", 19},  // more than the name
        {"A:cat ZEK-FILENAME", "README.TXT", "  cat README.TXT", 18},  // 15 bytes or more
        {"A:echo zek-filename", "README.TXT", "  echo zek-filename", 21},
    };
    startCore();
    makeDir("DATA");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " on " + c.name);
        // The selection is filled by hand and runCommand called directly, so that the exception
        // thrown inside the editor arrives at the catch below.
        snprintf(selection.selectedEntry, sizeof selection.selectedEntry, "%s", entryOf({c.name}).c_str());
        strcpy(selection.selectedDir, "C:\\DATA");
        selection.chainLevel = 1;
        // With no key queued, the editor's first read ends the script by an exception. That
        // freezes screen and cursor as they were before any typing.
        headlessKeys("");
        // Column 0 is not a valid position, so a case in which the editor never waits fails the
        // comparisons below as well.
        EditorStart start{"", 0};
        try {
            runCommand(c.command);
            ADD_FAILURE() << "the editor did not wait";
        } catch (const HeadlessScriptEnd&) {
            start = {rtrim(row(2)), headlessCursorColumn()};
        }
        EXPECT_EQ(start.row2, c.row2);
        EXPECT_EQ(start.column, c.column);
        EXPECT_EQ(headlessCursorRow(), 2);
    }
}

// Proves that the two cursor positions are usable as they stand. Typing "cat " on column 2 leaves
// one blank in front of it and the other behind it, hence two blanks before README.TXT. For
// RUN.BAT the text ends in column 9 and ARG starts in column 11.
TEST_F(RunCommandTest, WordTypedAtTheStartOrTheEndCompletesTheLine)
{
    startCore();
    writeFile("DATA/README.TXT", "THE README\n");
    ASSERT_TRUE(runOn(entryOf({"README.TXT"}), "C:\\DATA", 1, "  " PLACEHOLDER, "cat \r"));
    EXPECT_TRUE(screenHas("THE README")) << screen();
    writeFile("DATA/RUN.BAT", "echo \"batch got $1\"\n");
    ASSERT_TRUE(runOn(entryOf({"RUN.BAT"}), "C:\\DATA", 1, "  " PLACEHOLDER, "ARG\r"));
    ASSERT_EQ(shellLines().size(), 2u);
    EXPECT_EQ(shellLines()[0], " cat  README.TXT ");
    EXPECT_EQ(shellLines()[1], "  RUN.BAT ARG");
}

// The template would create a file, so a run would show both in the log and on disk. Only Esc is
// queued, without a key for a pause; none left over means that Esc was read.
TEST_F(RunCommandTest, EscInTheEditorRunsNothing)
{
    startCore();
    makeDir("DATA");
    ASSERT_TRUE(runOn(entryOf({"README.TXT"}), "C:\\DATA", 1, "A:touch MADE", "\x1b", false));
    EXPECT_TRUE(shellLines().empty());
    EXPECT_FALSE(exists("DATA/MADE"));
    EXPECT_EQ(RunState, RUN_OK);
    EXPECT_EQ(headlessKeysLeft(), 0);
}

TEST_F(RunCommandTest, Pc98KeysHaveTheirOwnStringsOnlyWhileTheCommandRuns)
{
    // The console is started anew as the other machine before the core starts.
    headlessStart(25, 0x50);
    startCore();
    makeDir("DATA");
    // The user's definition has to be read before initConsoleMode replaces it.
    unsigned char userDef[6];
    headlessPc98KeyDef(0x15, userDef);
    initConsoleMode();   // the selection screen remaps the keys
    unsigned char remapped[6];
    headlessPc98KeyDef(0x15, remapped);
    // If both definitions were equal, the comparison at the end would pass even without a remap.
    ASSERT_NE(memcmp(userDef, remapped, 6), 0);
    // Call count and log also hold the calls made during setup, so both are noted here and
    // subtracted later.
    int callsBefore = headlessKeyDefCalls();
    std::string logBefore = headlessKeyDefLog();

    ASSERT_TRUE(runOn(entryOf({"README.TXT"}), "C:\\DATA", 1, "A:true"));
    // Eight keys given back before the command, read and remapped after it.
    EXPECT_EQ(headlessKeyDefCalls() - callsBefore, 24);
    std::string log = headlessKeyDefLog().substr(logBefore.size());
    // The first read must directly follow the S1C entry, with one separator between them, so the
    // give-back is finished before reading starts. If neither is found, npos + 4 wraps round to 3
    // and the check still fails.
    EXPECT_EQ(log.find('G'), log.find("S1C") + 4) << log;
    unsigned char after[6];
    headlessPc98KeyDef(0x15, after);
    EXPECT_EQ(memcmp(after, remapped, 6), 0);
}

// The fill is counted after quoting: 'a b.txt' has 9 bytes with its quotes and gets 3 blanks,
// while it's becomes 9 bytes because the quote is closed, escaped and opened again. A name
// beginning with - or + gets ./ in front, which keeps it the same file but no longer an option; it
// is quoted too only if other bytes need that.
TEST_F(RunCommandTest, NamesThatTheShellWouldReadAreQuoted)
{
    struct Case {
        const char* name;
        const char* word;   // the name as it stands in the line, fill included
    };
    const Case cases[] = {
        {"a b.txt", "'a b.txt'   "},
        {"it's", "'it'\\''s'   "},
        {"$HOME.txt", "'$HOME.txt' "},
        {"`id`.txt", "'`id`.txt'  "},
        {"a;touch PWNED", "'a;touch PWNED'"},
        {"x$(touch PWNED)", "'x$(touch PWNED)'"},
        {"a|touch PWNED", "'a|touch PWNED'"},
        {"~", "'~'         "},
        // Names that would be read as options: less runs the command after "+!".
        {"-n", "./-n        "},
        {"--version", "./--version "},
        {"+!touch PWNED", "'./+!touch PWNED'"},
    };
    startCore();
    makeDir("DATA");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A number of its own for each case, so that text on the screen cannot come from an
        // earlier file.
        std::string content = "CONTENT-" + std::to_string(++n);
        writeFile(std::string("DATA/") + c.name, content + "\n");
        std::remove(shellLog.c_str());
        // The dash behind the placeholder keeps the fill from being trimmed as trailing blanks, so
        // its width can be compared.
        ASSERT_TRUE(runOn(entryOf({c.name}), "C:\\DATA", 1, "A:cat ZEK-FILENAME -"));
        std::vector<std::string> lines = shellLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(rtrim(lines[0]), std::string("  cat ") + c.word + " -");
        EXPECT_TRUE(screenHas(content)) << screen();
        // A name run as shell text would leave PWNED in the directory it ran in, so the entry's
        // directory, the drive's root and TMP are all looked at.
        EXPECT_FALSE(exists("DATA/PWNED"));
        EXPECT_FALSE(exists("PWNED"));
        EXPECT_FALSE(exists("TMP/PWNED"));
    }
}

// The entry holds the name in code page 932, while the host file and the logged line have it in
// UTF-8. The bytes outside ASCII also cause the quotes.
TEST_F(RunCommandTest, ShiftJisNameReachesTheCommandByItsHostName)
{
    startCore();
    std::string name = utf8ToCp932("日本語.TXT");
    writeFile("DATA/日本語.TXT", "NIHONGO\n");
    ASSERT_TRUE(runOn(entryOf({name}), "C:\\DATA", 1, "A:cat ZEK-FILENAME"));
    std::vector<std::string> lines = shellLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(rtrim(lines[0]), "  cat '日本語.TXT'");
    EXPECT_TRUE(screenHas("NIHONGO")) << screen();
}

TEST_F(RunCommandTest, LineTheEditorCannotHoldIsRefused)
{
    startCore();
    makeDir("DATA");
    // "  cat " and a quoted name of 73 bytes: 79 bytes, the editor's limit.
    std::string fits = "a b" + std::string(68, 'x');
    writeFile("DATA/" + fits, "FITS\n");
    ASSERT_TRUE(runOn(entryOf({fits}), "C:\\DATA", 1, "A:cat ZEK-FILENAME"));
    ASSERT_EQ(shellLines().size(), 1u);
    EXPECT_EQ(rtrim(shellLines()[0]), "  cat '" + fits + "'");
    EXPECT_TRUE(screenHas("FITS"));

    // One byte more: cutting it would end the line inside the quotes.
    std::remove(shellLog.c_str());
    std::string tooLong = fits + "y";
    writeFile("DATA/" + tooLong, "LONG\n");
    // No Enter is queued because the editor is not expected to open; the one key is for the wait
    // after the notice, and the check below shows it was read.
    ASSERT_TRUE(runOn(entryOf({tooLong}), "C:\\DATA", 1, "A:cat ZEK-FILENAME", "", true));
    EXPECT_TRUE(shellLines().empty());
    EXPECT_TRUE(headlessScreenIs("run_command/line_too_long"));
    EXPECT_EQ(headlessKeysLeft(), 0);
}

TEST_F(RunCommandTest, NothingRunsWithoutResultsOrAfterAFailure)
{
    startCore();
    makeDir("DATA");
    // Each pass has a single reason to refuse: the two failure states come with results present,
    // and RUN_OK comes without results.
    for (int state : {RUN_EXTRACT_FAILED, RUN_TEMP_FAILED, RUN_OK}) {
        RunState = state;
        resultStore.haveResults = state != RUN_OK;
        // Read anew in each pass, because the Enter and the pause key of the pass before are still
        // queued.
        int keys = headlessKeysLeft();
        ASSERT_TRUE(runOn(entryOf({"README.TXT"}), "C:\\DATA", 1, "A:echo run", "\r", true));
        EXPECT_EQ(RunState, state);
        EXPECT_EQ(headlessKeysLeft(), keys + 2) << "no key is read";
    }
    EXPECT_TRUE(shellLines().empty());
}

// Unlike the failure states, RUN_ABORTED does not stop a command from running, and a successful
// run must not reset it.
TEST_F(RunCommandTest, RunStateIsKeptAcrossACommand)
{
    startCore();
    makeDir("DATA");
    RunState = RUN_ABORTED;
    ASSERT_TRUE(runOn(entryOf({"README.TXT"}), "C:\\DATA", 1, "A:echo ran"));
    EXPECT_EQ(RunState, RUN_ABORTED);
    EXPECT_EQ(shellLines().size(), 1u);
}

TEST_F(RunCommandTest, CommandRunsInTheFilesDirectoryAndSeesTheUsersArchiverSettings)
{
    startCore();
    makeDir("DATA");
    // The saved settings keep the form NAME=value; the command sees only the part behind the
    // equals sign.
    strcpy(savedLha, "LHA=-x1 -m");
    strcpy(savedLharc, "LHARC=/r2");
    // There is no placeholder here, so the line passes unchanged and the shell expands the
    // variables. It does not expand the result again, which is why $p and $g of the prompt appear
    // literally.
    ASSERT_TRUE(runOn(entryOf({"README.TXT"}), "C:\\DATA", 1,
                      "A:echo \"L[$LHA] R[$LHARC] P[$PROMPT]\"; pwd"));
    EXPECT_TRUE(screenHas("L[-x1 -m] R[/r2] P[ZEK･$p$g$e[37m]")) << screen();
    EXPECT_TRUE(screenHas(cDir + "/DATA")) << screen();
    // The program itself runs without them again.
    const char* lha = dosGetEnv("LHA");
    // Either a missing or an empty variable counts as not set.
    EXPECT_TRUE(lha == nullptr || lha[0] == '\0');
    const char* lharc = dosGetEnv("LHARC");
    EXPECT_TRUE(lharc == nullptr || lharc[0] == '\0');
    // The message holds the whole setting, so the pointer skips the name and only the value is
    // compared.
    EXPECT_STREQ(dosGetEnv("PROMPT"), MSG_PROMPT_SETTING + strlen("PROMPT="));
}

// Enter on a program (an executable file) runs that very file from its directory, as DOS did; the
// other commands of a line still come from PATH only.
TEST_F(RunCommandTest, EnterOnAProgramRunsTheChosenFileItself)
{
    startCore();
    makeDir("BIN");
    writeScript(cDir + "/BIN/RUN.BAT", "#!/bin/sh\necho RAN-$1\n");
    writeScript(cDir + "/BIN/my prog", "#!/bin/sh\necho MINE-$1\n");
    writeScript(cDir + "/BIN/ls", "#!/bin/sh\necho NOT-THE-REAL-LS\n");
    ASSERT_TRUE(runOn(entryOf({"RUN.BAT"}), "C:\\BIN", 1, "  ZEK-FILENAME", "X\r"));
    EXPECT_TRUE(screenHas("RAN-X")) << screen();
    EXPECT_FALSE(screenHas("not found")) << screen();
    ASSERT_TRUE(runOn(entryOf({"my prog"}), "C:\\BIN", 1, "  ZEK-FILENAME"));
    EXPECT_TRUE(screenHas("MINE-")) << screen();
    // ls in front of the name is the system's, though BIN holds one.
    ASSERT_TRUE(runOn(entryOf({"RUN.BAT"}), "C:\\BIN", 1, "A:ls ZEK-FILENAME"));
    EXPECT_FALSE(screenHas("NOT-THE-REAL-LS")) << screen();
    EXPECT_TRUE(screenHas("RUN.BAT")) << screen();
}

// At level 1 the first part of the entry, the archive, is the file the command gets, and
// README.TXT inside it plays no part. The file is no real archive, so any attempt to unpack it
// would show up in the recorded calls or as a temporary directory.
TEST_F(RunCommandTest, ArchiveItselfAtLevelOne)
{
    startCore();
    writeFile("BIN/ARC.LZH", "not extracted\n");
    ASSERT_TRUE(runOn(entryOf({"ARC.LZH", "README.TXT"}), "C:\\BIN", 1, "A:ls -l ZEK-FILENAME; pwd"));
    ASSERT_EQ(shellLines().size(), 1u);
    EXPECT_EQ(rtrim(shellLines()[0]), "  ls -l ARC.LZH     ; pwd");
    EXPECT_TRUE(screenHas(cDir + "/BIN")) << screen();
    EXPECT_TRUE(lhaCalls().empty()) << "nothing is extracted";
    EXPECT_FALSE(exists("TMP/$ZEK"));
}

// The command runs on another drive than the current one, so three things have to be put back: the
// current drive, the directory of each drive, and the host process's own working directory.
TEST_F(RunCommandTest, EveryDriveAndDirectoryComesBackAfterACommand)
{
    makeDir("SUB");
    std::filesystem::create_directories(dDir + "/X");
    std::filesystem::create_directories(dDir + "/DATA");
    startCore(cDir + "/SUB");
    // Sets the directory of D: while C: stays the current drive; drives are numbered from 1, so C:
    // is 3 and D: is 4.
    ASSERT_EQ(dosChDir("D:\\X"), 0);
    strcpy(directories.pathDriveDir, "D:\\X");
    ASSERT_EQ(directories.startDir, std::string("C:\\SUB"));
    // The first pwd shows where the command was started; the cd after it moves only the shell and
    // must leave no trace in the program.
    ASSERT_TRUE(runOn(entryOf({"FILE.TXT"}), "D:\\DATA", 1, "A:pwd && cd / && pwd"));
    EXPECT_TRUE(screenHas(dDir + "/DATA")) << "ran in the entry's directory first";
    EXPECT_EQ(dosGetDrive(), 3);
    EXPECT_EQ(curDirOf(3), "C:\\SUB");
    EXPECT_EQ(curDirOf(4), "D:\\X");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), cDir + "/SUB");
}

// C:\GONE is never created. The touch would leave MADE in the drive's root if the command ran
// there instead, so the root is checked.
TEST_F(RunCommandTest, DirectoryThatCannotBeEnteredRunsNothing)
{
    startCore();
    ASSERT_TRUE(runOn(entryOf({"FILE.TXT"}), "C:\\GONE", 1, "A:touch MADE"));
    EXPECT_TRUE(shellLines().empty());
    EXPECT_FALSE(exists("MADE"));
    EXPECT_TRUE(screenHas("C:\\GONE")) << screen();
    EXPECT_EQ(curDirOf(3), "C:\\");
}

TEST_F(RunCommandTest, PauseFollowsTheCommand)
{
    startCore();
    makeDir("DATA");
    conWindow(1, 1, 80, 25);
    // 24 lines leave the cursor on row 25 without scrolling, so the screen is full of old text and
    // a missing clear would be seen.
    for (int r = 0; r < 24; r++) conPuts("the list that was on screen\r\n");
    searchOptions.optBeep = 1;
    // The bell count runs on from earlier, so only its increase says anything.
    int bells = headlessBellCount();
    ASSERT_TRUE(runOn(entryOf({"README.TXT"}), "C:\\DATA", 1, "A:echo OUTPUT-LINE"));
    // The screen was cleared for the command; its output stays above the prompt.
    EXPECT_TRUE(headlessScreenIs("run_command/pause_after_command"));
    EXPECT_EQ(headlessAttr(1, 3), ATTR_PROMPT_IBM);
    EXPECT_FALSE(screenHas("the list that was on screen"));
    EXPECT_GT(headlessBellCount(), bells);
    EXPECT_EQ(headlessKeysLeft(), 0);
    EXPECT_EQ(headlessCursorShape(), 0);
}

// executeInDir is called directly, since the editor already stops at 79 bytes and could not
// deliver a line this long. The 5 bytes of "echo " and 118 letters make 123, which runs; 124 does
// not reach the shell.
TEST_F(RunCommandTest, LineOfMoreThan123BytesIsRefused)
{
    startCore();
    makeDir("DATA");
    strcpy(selection.selectedDir, "C:\\DATA");
    std::string ok = "echo " + std::string(118, 'a');   // 123 bytes
    headlessKeys(" ");
    executeInDir(ok.c_str());
    headlessKeys(" ");
    std::string tooLong = ok + "b";
    executeInDir(tooLong.c_str());
    ASSERT_EQ(shellLines().size(), 1u);
    EXPECT_EQ(shellLines()[0], ok);
}

}  // namespace

namespace {

// The whole program: the user's LHA is set before the start, the program runs
// without it, and the command typed on the selection screen sees it again.
TEST_F(RunCommandTest, WholeRunGivesTheCommandTheUsersLhaValue)
{
    writeFile("DATA/README.TXT", "THE README\n");
    // Has to be set before run, which takes the value out of the program's own environment at the
    // start.
    setenv("LHA", "-x1", 1);
    const std::string keys = std::string(" ")        // start the search
                             + "\r"                   // Enter on README.TXT
                             + "echo \"[$LHA]\" >SEEN; cat \r"
                             + " "                    // the pause after the command
                             + "\x1b\r\x1b";          // quit, confirm, keep the directory
    headlessKeys(keys);
    int code = run({"C:\\DATA", "README.TXT"});
    EXPECT_EQ(code, 1);
    std::vector<std::string> lines = shellLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], " echo \"[$LHA]\" >SEEN; cat  README.TXT ");
    // Finding the file in DATA also shows that the command ran in the entry's directory.
    EXPECT_EQ(readFile("DATA/SEEN"), "[-x1]\n");
    EXPECT_EQ(headlessKeysLeft(), 0);
    const char* lha = dosGetEnv("LHA");
    EXPECT_TRUE(lha == nullptr || lha[0] == '\0');
}

}  // namespace
