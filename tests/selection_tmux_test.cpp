// The real binary in a real terminal: leaving through the shell function, and
// Japanese text typed on the template screen.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "harness.h"
#include "tmux.h"

namespace {

class SelectionTmuxTest : public ZekTest {
protected:
    std::vector<std::string> env()
    {
        std::string bin = std::filesystem::path(ZEK_BINARY).parent_path();
        const char* path = getenv("PATH");
        return {"ZEK_DRIVES=C=" + cDir, "TMP=C:\\TMP", "HOME=" + root + "/home", "LC_ALL=C.UTF-8",
                "TMPDIR=" + root + "/tmpdir", "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin"),
                "ZEK_LHA=" ZEK_LHA_BINARY, "ZEKS", "ZEKP", "ZEKD", "ZEK_CD_FILE", "COMSPEC"};
    }

    // Answers the start prompt; true once the selection screen shows.
    static bool startSearch(TmuxSession& s)
    {
        if (!s.ok()) {
            ADD_FAILURE() << s.error();
            return false;
        }
        if (!s.waitFor("開始しますか？")) return false;
        s.sendKey("Enter");
        return s.waitFor("PATH:C:\\DOC");
    }
};

// Without a ZEK.CFG of the user's, the templates installed with the program
// (here the source tree's, beside build/) give every letter a command; one of
// the user's own wins.
TEST_F(SelectionTmuxTest, DefaultTemplatesComeWithTheProgram)
{
    writeFile("DOC/README.TXT", "x\n");
    for (bool own : {false, true}) {
        SCOPED_TRACE(own);
        if (own) {
            std::filesystem::create_directories(root + "/home/.config/zek");
            std::ofstream(root + "/home/.config/zek/ZEK.CFG") << "A:cat ZEK-FILENAME\n";
        }
        TmuxSession s(shellQuote(ZEK_BINARY) + " 'C:\\DOC' README.TXT", env(), cDir);
        ASSERT_TRUE(startSearch(s));
        s.sendText("A");
        EXPECT_TRUE(s.waitFor(own ? " cat README.TXT" : " less README.TXT"));
        s.sendKey("Escape");
        usleep(300000);   // the Esc alone, not the start of a sequence with the next key
        ASSERT_TRUE(s.waitFor("PATH:C:\\DOC"));
        s.sendText("C");
        EXPECT_TRUE(s.waitFor(own ? "編集してください" : "cp -i README.TXT   \"$ZEK_START_DIR\"/"));
        s.kill();
    }
}

TEST_F(SelectionTmuxTest, ShellFunctionFollowsIntoTheChosenDirectory)
{
    writeFile("DOC/README.TXT", "x");
    makeDir("TMP");
    const struct {
        const char* key;
        std::string expect;
    } cases[] = {
        {"x", "status=0 pwd=" + cDir + "/DOC"},
        {"Escape", "status=1 pwd=" + cDir},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::filesystem::create_directories(root + "/tmpdir");
        writeFile("../t.sh", ". " + shellQuote(std::string(ZEK_SOURCE_DIR) + "/scripts/shell/zek.bash") +
                                 "\nzek 'C:\\DOC' '*.TXT'\necho \"status=$? pwd=$PWD\"\n");
        TmuxSession s("bash --norc --noprofile " + shellQuote(root + "/t.sh"), env(), cDir);
        ASSERT_TRUE(startSearch(s));
        s.sendKey("Escape");
        ASSERT_TRUE(s.waitFor("終了しますか？"));
        s.sendKey("Enter");
        ASSERT_TRUE(s.waitFor("カレント変更終了？：C:\\DOC"));
        if (std::string(c.key) == "Escape")
            s.sendKey("Escape");
        else
            s.sendText(c.key);
        ASSERT_TRUE(s.waitFor(c.expect));
        EXPECT_EQ(s.exitCode(), 0);
        // The function's temporary file is gone.
        EXPECT_TRUE(std::filesystem::is_empty(root + "/tmpdir"));
    }
}

TEST_F(SelectionTmuxTest, JapaneseTypedInTheEditorArrivesAsShiftJis)
{
    writeFile("DOC/README.TXT", "x");
    makeDir("TMP");
    // A ZEK.CFG without lines: every template empty, not the installed ones.
    std::filesystem::create_directories(root + "/home/.config/zek");
    std::ofstream(root + "/home/.config/zek/ZEK.CFG");
    TmuxSession s("zek 'C:\\DOC' '*.TXT'", env(), cDir);
    ASSERT_TRUE(startSearch(s));
    s.sendText(",");
    ASSERT_TRUE(s.waitFor("[A～Z]:編集"));
    s.sendText("a");
    ASSERT_TRUE(s.waitFor("編集してください"));
    s.sendText("printf '%s' 日本語 > J.TXT");
    s.sendKey("Enter");
    // The cell holds 18 bytes: the two characters fit, the third does not.
    ASSERT_TRUE(s.waitFor("A:printf '%s' 日本  B:"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("PATH:C:\\DOC"));
    s.sendText("a");
    ASSERT_TRUE(s.waitFor("  printf '%s' 日本語 > J.TXT"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("何かキーを押してください"));
    EXPECT_EQ(readFile("DOC/J.TXT"), "日本語");
    s.sendText(" ");
    ASSERT_TRUE(s.waitFor("PATH:C:\\DOC"));
    ASSERT_TRUE(quitWithoutChangingDirectory(s));
    EXPECT_EQ(s.exitCode(), 1);
}

// Whether the pane comes to show `bar` (a row with its colours): keys sent
// before the screen is complete are discarded, so a test waits for it.
bool barOn(TmuxSession& s, const std::string& bar)
{
    for (int i = 0; i < 200; i++) {
        if (s.captureWithAttributes().find(bar) != std::string::npos) return true;
        usleep(50000);
    }
    ADD_FAILURE() << "no " << bar << " in\n" << s.captureWithAttributes();
    return false;
}

// A pane made lower or higher while the list is shown: the next key lays the
// list out for the new height, with the current entry on its row of the page.
TEST_F(SelectionTmuxTest, TheListTakesTheNewHeightOfAResizedPane)
{
    char name[16];
    for (int i = 0; i < 30; i++) {
        snprintf(name, sizeof name, "DOC/A%02d.TXT", i + 1);
        writeFile(name, "x");
    }
    makeDir("TMP");
    TmuxSession s("zek 'C:\\DOC' '*.TXT'", env(), cDir);
    ASSERT_TRUE(startSearch(s));
    ASSERT_TRUE(s.waitFor("   21:A21.TXT"));

    ASSERT_TRUE(s.resize(80, 20));
    s.sendKey("Down");
    ASSERT_TRUE(s.waitFor("   16:A16.TXT"));
    std::vector<std::string> rows = paneRows(s.capture());
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[3], std::string(79, '='));
    EXPECT_EQ(rows[5], "    2:A02.TXT");
    EXPECT_EQ(rows[19], "   16:A16.TXT");
    ASSERT_TRUE(barOn(s, "    2:\x1b[30m\x1b[46mA02.TXT"));
    s.sendKey("PPage");  // PgUp, the next page: entry 17 on its first row
    ASSERT_TRUE(s.waitFor("   30:A30.TXT"));
    rows = paneRows(s.capture());
    EXPECT_EQ(rows[4], "   17:A17.TXT");

    ASSERT_TRUE(s.resize(80, 30));
    s.sendKey("Up");     // entry 16, on the last row of a page of 26 rows
    ASSERT_TRUE(s.waitFor("   26:A26.TXT"));
    rows = paneRows(s.capture());
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[4], "    1:A01.TXT");
    EXPECT_EQ(rows[29], "   26:A26.TXT");
    EXPECT_TRUE(barOn(s, "   16:\x1b[30m\x1b[46mA16.TXT"));
    ASSERT_TRUE(quitWithoutChangingDirectory(s));
    EXPECT_EQ(s.exitCode(), 1);
}

}  // namespace
