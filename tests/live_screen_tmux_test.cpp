// The real binary in a real terminal with a slow archiver: the screen is on
// the terminal before every archiver call and the archiver's messages come
// live; keys typed meanwhile count; every way of ending leaves the shell on a
// fresh line in its own colours.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;

const std::string STOP_PROMPT = " 検索中...[ESC]:中止  [OTHER]:続行";
const std::string RULE(79, '=');

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void nap(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// A captured row without the sequences that select the terminal's own colours.
std::string withoutDefaultColours(std::string row)
{
    for (const char* d : {"\x1b[39m", "\x1b[49m", "\x1b[0m", "\x1b[m"})
        for (size_t at; (at = row.find(d)) != std::string::npos;) row.erase(at, strlen(d));
    return row;
}

class LiveScreenTmuxTest : public ZekTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ZekTest::SetUp());
        makeDir("TMP");
        fs::create_directories(root + "/home");
        // The slow archiver: each call is counted and waits (10 s at most)
        // until the test lets it go; an extraction says so first, on its output.
        std::ofstream(root + "/slow-lha") << "#!/bin/sh\n"
                                             "n=$(( $(cat " << root << "/calls 2>/dev/null || echo 0) + 1 ))\n"
                                             "echo $n > " << root << "/calls\n"
                                             "[ \"$1\" = e ] && echo \"slow archiver: call $n\"\n"
                                             "i=0\n"
                                             "while [ ! -e " << root << "/go$n ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i + 1)); done\n"
                                             "exec " << ZEK_LHA_BINARY << " \"$@\"\n";
        fs::permissions(root + "/slow-lha", fs::perms::owner_all);
    }

    std::vector<std::string> env()
    {
        return {"ZEK_DRIVES=C=" + cDir, "TMP=C:\\TMP", "HOME=" + root + "/home", "LC_ALL=C.UTF-8",
                "ZEK_LHA=" + root + "/slow-lha", "ZEKS", "ZEKP", "ZEKD", "ZEK_CD_FILE", "COMSPEC", "LHA",
                "LHARC", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
    }

    static std::string zek(const std::string& args) { return shellQuote(ZEK_BINARY) + " " + args; }

    // True once the n-th archiver call has started (and waits).
    bool called(int n)
    {
        for (int i = 0; i < 500 && atoi(slurp(root + "/calls").c_str()) < n; i++) nap(20);
        return atoi(slurp(root + "/calls").c_str()) >= n;
    }
    void release(int n) { std::ofstream(root + "/go" + std::to_string(n)); }

    static std::vector<std::string> rows(TmuxSession& s) { return paneRows(s.capture()); }
    static std::string rowAt(TmuxSession& s, size_t r)
    {
        std::vector<std::string> all = rows(s);
        return r < all.size() ? all[r] : "";
    }
};

// /L over A.TXT and three archives, each listing held until released: the
// running list is on the terminal during each listing; an Esc typed during a
// listing brings the stop prompt as soon as the listing ends, also during the
// last one; the prompt's bar is gone during the next listing.
TEST_F(LiveScreenTmuxTest, TheRunningListIsLiveDuringListingsAndEscThenStops)
{
    writeFile("ARC/A.TXT", "a\n");
    for (const char* name : {"B.LZH", "C.LZH", "D.LZH"}) copyFixture("TOOLS.LZH", std::string("ARC/") + name);
    TmuxSession s(zek("/L 'C:\\ARC' '*.TXT'"), env(), cDir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
    s.sendKey("Enter");

    // B.LZH is being listed: A.TXT's match is shown, the start prompt is gone.
    ASSERT_TRUE(called(1));
    ASSERT_TRUE(s.waitFor("    1:A.TXT\n 検索中...", 3000));
    EXPECT_EQ(rowAt(s, 7), " C:\\ARC");
    EXPECT_EQ(s.capture().find("開始しますか？"), std::string::npos) << s.capture();
    release(1);

    // C.LZH is being listed, B.LZH's four members shown; an Esc typed now
    // asks to stop before anything of C.LZH is recorded.
    ASSERT_TRUE(called(2));
    ASSERT_TRUE(s.waitFor("    5:B.LZH        >NOTES.TXT\n 検索中...", 3000));
    s.sendKey("Escape");
    nap(200);
    release(2);
    ASSERT_TRUE(s.waitFor("    5:B.LZH        >NOTES.TXT\n" + STOP_PROMPT));
    EXPECT_EQ(s.capture().find("    6:"), std::string::npos) << s.capture();

    // Go on: during D.LZH's listing the bar is gone and C.LZH's members are shown.
    s.sendKey("Space");
    ASSERT_TRUE(called(3));
    ASSERT_TRUE(s.waitFor("    9:C.LZH        >NOTES.TXT\n 検索中...", 3000));
    EXPECT_EQ(s.capture().find("[ESC]:中止"), std::string::npos) << s.capture();
    // An Esc during the last listing: the search ends right after it, and still asks.
    s.sendKey("Escape");
    nap(200);
    release(3);
    ASSERT_TRUE(s.waitFor(STOP_PROMPT));
    EXPECT_EQ(s.capture().find("PATH:"), std::string::npos) << "no selection screen yet:\n" << s.capture();
    s.sendKey("Escape");
    // Stopped with matches: the selection screen shows what was found.
    ASSERT_TRUE(s.waitFor(" PATH:C:\\ARC"));
    EXPECT_NE(s.capture().find("    9:C.LZH        >NOTES.TXT"), std::string::npos) << s.capture();
    ASSERT_TRUE(quitWithoutChangingDirectory(s));
    EXPECT_EQ(s.exitCode(), 1);
    EXPECT_TRUE(fs::is_empty(cDir + "/TMP"));
}

// A member viewed with cat: while the archiver runs, row 3 shows the work
// directory, its messages come from row 4 as it writes them and row 10 holds
// the rule. Then the archive is damaged: the failure stays on the screen with
// the archiver's message until a key, and cat does not run.
TEST_F(LiveScreenTmuxTest, ExtractionShowsTheWorkDirectoryAndTheArchiversMessagesLive)
{
    copyFixture("TOOLS.LZH", "ARC/TOOLS.LZH");
    release(1);   // the listing goes at once
    TmuxSession s(zek("/L 'C:\\ARC' 'READ.TXT'"), env(), cDir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("    1:TOOLS.LZH    >READ.TXT"));
    ASSERT_TRUE(s.waitFor(" PATH:C:\\ARC"));

    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("  READ.TXT"));
    s.sendText("cat ");
    ASSERT_TRUE(s.waitFor(" cat  READ.TXT"));
    s.sendKey("Enter");
    ASSERT_TRUE(called(2));
    ASSERT_TRUE(s.waitFor("slow archiver: call 2", 3000));
    std::vector<std::string> shown = rows(s);
    ASSERT_GE(shown.size(), 10u);
    EXPECT_EQ(shown[2], " PATH:C:\\TMP\\$ZEK");
    EXPECT_EQ(shown[3].rfind("slow archiver: call 2", 0), 0u) << shown[3];   // written over the old rule
    EXPECT_EQ(shown[9], RULE);
    release(2);
    ASSERT_TRUE(s.waitFor("何かキーを押してください"));
    EXPECT_NE(s.capture().find("READ.TXT of TOOLS.LZH: read me first."), std::string::npos) << s.capture();
    s.sendKey("Space");
    ASSERT_TRUE(s.waitFor(" PATH:C:\\ARC"));

    // The member is no longer in the archive.
    copyFixture("EMPTY.LZH", "ARC/TOOLS.LZH.new");
    fs::rename(cDir + "/ARC/TOOLS.LZH.new", cDir + "/ARC/TOOLS.LZH");
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("  READ.TXT"));
    s.sendText("cat ");
    ASSERT_TRUE(s.waitFor(" cat  READ.TXT"));
    s.sendKey("Enter");
    ASSERT_TRUE(called(3));
    ASSERT_TRUE(s.waitFor("slow archiver: call 3", 3000));
    EXPECT_EQ(rowAt(s, 2), " PATH:C:\\TMP\\$ZEK");
    release(3);
    ASSERT_TRUE(s.waitFor("解凍できませんでした : TOOLS.LZH -> READ.TXT"));
    ASSERT_TRUE(s.waitFor("何かキーを押してください"));
    shown = rows(s);
    EXPECT_EQ(shown[2], " PATH:C:\\TMP\\$ZEK");
    EXPECT_EQ(shown[3].rfind("slow archiver: call 3", 0), 0u) << shown[3];
    EXPECT_EQ(s.capture().find("No such file"), std::string::npos) << "cat ran:\n" << s.capture();
    nap(300);
    EXPECT_NE(s.capture().find("解凍できませんでした"), std::string::npos) << "the failure stays";
    s.sendKey("Space");
    ASSERT_TRUE(s.waitFor(" PATH:C:\\ARC"));
    EXPECT_TRUE(workAreaIdle(cDir + "/TMP"));
}

// Enter on a host name longer than 12 bytes: the cursor stands in front of
// the name, so "cat " typed there shows the file.
TEST_F(LiveScreenTmuxTest, EnterOnALongNameThenCatShowsTheFile)
{
    writeFile("DOC/notes-2024.txt", "the notes of 2024\n");
    TmuxSession s(zek("'C:\\DOC' '*.*'"), env(), cDir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor(" PATH:C:\\DOC"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("  notes-2024.txt"));
    s.sendText("cat ");
    ASSERT_TRUE(s.waitFor(" cat  notes-2024.txt"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("何かキーを押してください"));
    EXPECT_NE(s.capture().find("the notes of 2024"), std::string::npos) << s.capture();
}

// A member named with a byte 7 (another archiver, through ZEK_LHA, lists it
// as it is): the notice that leaves it out shows it as a glyph and nothing
// rings; with /B the prompts ring.
TEST_F(LiveScreenTmuxTest, AByte7InANameIsAGlyphAndRingsNothingWithoutB)
{
    writeFile("ARC/A.LZH", "any\n");
    writeFile("ARC/B.LZH", "any\n");
    // B.LZH is listed once the test has read the screen.
    std::ofstream(root + "/bel-lha") << "#!/bin/sh\n"
                                        "[ \"$1\" = l ] || exit 1\n"
                                        "case \"$2\" in *B.LZH)\n"
                                        "  i=0; while [ ! -e " << root << "/go-b ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i + 1)); done\n"
                                        "  printf 'h\\nh\\nh\\nh\\nh\\n-----\\n'; exit 0;;\n"
                                        "esac\n"
                                        "printf 'h\\nh\\nh\\nh\\nh\\n  BEL\\007X.TXT      1\\n  OTHER.TXT      1\\n-----\\n'\n";
    fs::permissions(root + "/bel-lha", fs::perms::owner_all);
    std::vector<std::string> e = env();
    e.push_back("ZEK_LHA=" + root + "/bel-lha");
    for (bool beep : {false, true}) {
        SCOPED_TRACE(beep ? "/B" : "no /B");
        std::string out = root + (beep ? "/with-b.out" : "/without-b.out");
        std::string go = root + "/go-record";
        fs::remove(go);
        fs::remove(root + "/go-b");
        TmuxSession s("while [ ! -e " + shellQuote(go) + " ]; do sleep 0.02; done; " +
                          zek(std::string(beep ? "/LB" : "/L") + " 'C:\\ARC' '*.*'"),
                      e, cDir);
        ASSERT_TRUE(s.ok()) << s.error();
        s.recordOutput(out);
        std::ofstream(go).close();
        ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
        s.sendKey("Enter");
        ASSERT_TRUE(s.waitFor(" : BEL␇X.TXT"));
        std::ofstream(root + "/go-b").close();
        ASSERT_TRUE(s.waitFor(" PATH:C:\\ARC"));
        EXPECT_NE(s.capture().find("    2:A.LZH        >OTHER.TXT"), std::string::npos) << s.capture();
        ASSERT_TRUE(quitWithoutChangingDirectory(s));
        EXPECT_EQ(s.exitCode(), 1);
        std::string sent = slurp(out);
        EXPECT_NE(sent.find("␇"), std::string::npos);
        if (beep)
            EXPECT_NE(sent.find('\a'), std::string::npos) << "the recording sees the prompts' bells";
        else
            EXPECT_EQ(sent.find('\a'), std::string::npos);
    }
}

// Directories longer than the path line: their end after "...", the label
// and the rule below kept, for an ASCII and a Japanese path.
TEST_F(LiveScreenTmuxTest, ALongDirectoryOnThePathLineKeepsItsEnd)
{
    const std::string ascii = "A-RATHER-LONG-DIRECTORY-NAME/ANOTHER-LONG-DIRECTORY-NAME/AND-THE-END-OF-IT";
    std::string japanese;
    for (int i = 0; i < 40; i++) japanese += "表";
    japanese += "末";
    writeFile(ascii + "/ONE.TXT", "1\n");
    writeFile("J/" + japanese + "/TWO.TXT", "2\n");
    TmuxSession s(zek("/S 'C:\\' '*.TXT'"), env(), cDir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor(" PATH:..."));
    std::string dosPath = "C:\\" + ascii;
    for (char& c : dosPath)
        if (c == '/') c = '\\';
    std::vector<std::string> shown = rows(s);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[2], " PATH:..." + dosPath.substr(dosPath.size() - 71));
    EXPECT_EQ(shown[3], RULE);

    s.sendKey("Down");
    ASSERT_TRUE(s.waitFor("表末"));
    shown = rows(s);
    // "C:\J\" and 41 characters are 87 bytes: the last 35 characters fit.
    std::string end;
    for (int i = 0; i < 34; i++) end += "表";
    EXPECT_EQ(shown[2], " PATH:..." + end + "末");
    EXPECT_EQ(shown[3], RULE);
}

// Each way of ending leaves the shell's next output at the start of the row
// below what was drawn, and that row and all below it in the terminal's own
// colours.
TEST_F(LiveScreenTmuxTest, EveryWayOfEndingLeavesTheShellOnAFreshLineBelow)
{
    writeFile("DOC/A.TXT", "a\n");
    writeFile("DOC/B.TXT", "b\n");
    writeFile("DOC/C.TXT", "c\n");
    auto shellGoesOnBelow = [](TmuxSession& s, size_t lastDrawn) {
        std::vector<std::string> shown = paneRows(s.capture());
        ASSERT_GT(shown.size(), lastDrawn + 1);
        EXPECT_EQ(shown[lastDrawn + 1].rfind("PROMPT$", 0), 0u) << s.capture();
        for (size_t r = lastDrawn + 2; r < shown.size(); r++) EXPECT_EQ(shown[r], "") << "row " << r;
        std::vector<std::string> coloured = paneRows(s.captureWithAttributes());
        for (size_t r = lastDrawn + 1; r < coloured.size(); r++)
            EXPECT_EQ(withoutDefaultColours(coloured[r]).find("\x1b["), std::string::npos)
                << "row " << r << ": " << coloured[r];
    };
    const std::string then = "; printf 'PROMPT$ rc=%s' $?";

    {   // nothing found: the status screen and " 検索中..." on row 8
        TmuxSession s(zek("'C:\\DOC' '*.NONE'") + then, env(), cDir);
        ASSERT_TRUE(s.ok()) << s.error();
        ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
        s.sendKey("Enter");
        ASSERT_TRUE(s.waitFor("PROMPT$ rc=0"));
        EXPECT_EQ(rowAt(s, 7), " 検索中...");
        shellGoesOnBelow(s, 7);
    }
    {   // Ctrl-C in the list of three, the second one current
        TmuxSession s("trap true INT; " + zek("'C:\\DOC' '*.TXT'") + then, env(), cDir);
        ASSERT_TRUE(s.ok()) << s.error();
        ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
        s.sendKey("Enter");
        ASSERT_TRUE(s.waitFor("    3:C.TXT"));
        s.sendKey("Down");
        ASSERT_TRUE(s.waitFor(" PATH:C:\\DOC"));
        nap(200);
        s.sendKey("C-c");
        ASSERT_TRUE(s.waitFor("PROMPT$ rc=130"));
        EXPECT_EQ(rowAt(s, 6), "    3:C.TXT");
        shellGoesOnBelow(s, 6);
    }
    {   // a full list of 21 rows: the shell's line comes below it, all rows moved up one
        for (int i = 0; i < 30; i++) writeFile("MANY/F" + std::to_string(10 + i) + ".TXT", "");
        TmuxSession s("trap true INT; " + zek("'C:\\MANY' '*.TXT'") + then, env(), cDir);
        ASSERT_TRUE(s.ok()) << s.error();
        ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
        s.sendKey("Enter");
        ASSERT_TRUE(s.waitFor("   21:F30.TXT"));
        nap(200);
        s.sendKey("C-c");
        ASSERT_TRUE(s.waitFor("PROMPT$ rc=130"));
        EXPECT_EQ(rowAt(s, 23), "   21:F30.TXT");
        shellGoesOnBelow(s, 23);
    }
    {   // Ctrl-Z at the start prompt, from an interactive shell
        std::vector<std::string> e = env();
        e.push_back("ENV");
        TmuxSession s("PS1='PROMPT$ ' sh -i", e, cDir);
        ASSERT_TRUE(s.ok()) << s.error();
        ASSERT_TRUE(s.waitFor("PROMPT$"));
        s.sendText("clear; " + zek("'C:\\DOC' '*.TXT'"));
        s.sendKey("Enter");
        ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
        nap(200);
        s.sendKey("C-z");
        for (int i = 0; i < 100 && paneRows(s.capture()).size() > 9 && paneRows(s.capture())[9].empty(); i++)
            nap(20);
        std::vector<std::string> shown = paneRows(s.capture());
        ASSERT_GT(shown.size(), 9u);
        EXPECT_EQ(shown[7], "開始しますか？");
        EXPECT_EQ(shown[8], "[ESC]:中止  [OTHER]:続行");
        // The shell's report of the stop, or its prompt, starts on the row below.
        EXPECT_NE(shown[9], "") << s.capture();
        EXPECT_NE(shown[9].find_first_not_of(' '), std::string::npos);
        EXPECT_EQ(shown[9].find_first_not_of(' '), 0u) << s.capture();
        std::vector<std::string> coloured = paneRows(s.captureWithAttributes());
        for (size_t r = 9; r < coloured.size(); r++)
            EXPECT_EQ(withoutDefaultColours(coloured[r]).find("\x1b["), std::string::npos)
                << "row " << r << ": " << coloured[r];
        s.sendText("kill -9 %1");
        s.sendKey("Enter");
    }
}

// A pane made higher while the list waits: the new rows fill at once, no key needed.
TEST_F(LiveScreenTmuxTest, AResizeWhileTheListWaitsRepaintsAtOnce)
{
    for (int i = 1; i <= 30; i++) {
        char name[32];
        snprintf(name, sizeof name, "DOC/A%02d.TXT", i);
        writeFile(name, "");
    }
    TmuxSession s(zek("'C:\\DOC' '*.TXT'"), env(), cDir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("   21:A21.TXT"));
    ASSERT_TRUE(s.resize(80, 30));
    ASSERT_TRUE(s.waitFor("   26:A26.TXT", 3000));
    std::vector<std::string> shown = rows(s);
    ASSERT_EQ(shown.size(), 30u);
    EXPECT_EQ(shown[0].rfind("<<<<<<  ZEK", 0), 0u);
    EXPECT_EQ(shown[29], "   26:A26.TXT");
    ASSERT_TRUE(s.resize(80, 20));
    ASSERT_TRUE(s.waitFor("   16:A16.TXT\n", 3000));
    shown = rows(s);
    ASSERT_EQ(shown.size(), 20u);
    EXPECT_EQ(shown[19], "   16:A16.TXT");
    EXPECT_EQ(shown[3], RULE);
}

}  // namespace
