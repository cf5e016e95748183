// The real binary in a real terminal: leaving through the shell function, and
// Japanese text typed on the template screen.
#include <cstdlib>
#include <filesystem>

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
    s.sendKey("Escape");
    ASSERT_TRUE(s.waitFor("終了しますか？"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("カレント変更終了？"));
    s.sendKey("Escape");
    EXPECT_EQ(s.exitCode(), 1);
}

}  // namespace
