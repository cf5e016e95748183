// A disk search by the real binary in a real terminal (tmux).
#include <sys/stat.h>

#include <cstdio>

#include "search_testing.h"
#include "tmux.h"

namespace {

class SearchTmuxTest : public SearchTest {
protected:
    std::vector<std::string> env()
    {
        return {"ZEK_DRIVES=C=" + cDir + ";D=" + dDir, "TMP=C:\\TMP", "LC_ALL=C.UTF-8",
                "HOME=" + root + "/home", "ZEKS", "ZEKP", "ZEKD"};
    }
    std::string zek(const std::string& args) { return shellQuote(ZEK_BINARY) + " " + args; }
};

// Nothing found: exit code 0, and the status screen and the running list stay
// on the terminal after the program has ended.
TEST_F(SearchTmuxTest, NothingFoundLeavesTheScreen)
{
    writeFiles("DOC", {"README.TXT"});
    writeFiles("DOC/SUB", {"NOTES.TXT"});
    TmuxSession s(zek("/S 'C:\\DOC' '*.NONE'"), env(), cDir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
    s.sendKey("Enter");
    EXPECT_EQ(s.exitCode(), 0);
    std::vector<std::string> rows = paneRows(s.capture());
    ASSERT_GE(rows.size(), 8u);
    EXPECT_EQ(rows[1], std::string(79, '='));
    EXPECT_EQ(rows[2], " PATH：C:\\DOC");
    EXPECT_EQ(rows[3], " 条件：Beep:OFF    Subdir: ON    Lzh:OFF    Nlzh:OFF    Write:OFF    Read:OFF");
    EXPECT_EQ(rows[4], "     ：FILE(s)   <- ＊ ->    EXT(s)");
    EXPECT_EQ(rows[5], patternRow("*", "NON"));
    EXPECT_EQ(rows[6], std::string(79, '='));
    EXPECT_EQ(rows[7].substr(0, std::string(" 検索中...").size()), " 検索中...");
    EXPECT_EQ(s.ttyBefore(), s.ttyAfter());
}

// The running list and the store-full notice as the terminal shows them.
TEST_F(SearchTmuxTest, RunningListAndStoreFullNotice)
{
    writeFiles("M", numberedNames(2001));
    TmuxSession s(zek("'C:\\M' '*.TXT'"), env(), cDir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("何かキーを押してください", 30000));
    std::vector<std::string> rows = paneRows(s.capture());
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[7], " C:\\M");
    EXPECT_EQ(rows[21], " 1999:F1998.TXT");
    EXPECT_EQ(rows[22], " 2000:F1999.TXT");
    EXPECT_EQ(rows[23], "以降のファイルは選択画面に表示されません");
    EXPECT_EQ(rows[24], "何かキーを押してください");
}

// A terminal made lower after the status screen was drawn: the running list
// fills the rows there are, under its header.
TEST_F(SearchTmuxTest, RunningListFillsAResizedTerminal)
{
    writeFiles("M", numberedNames(2001));
    TmuxSession s(zek("'C:\\M' '*.TXT'"), env(), cDir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
    ASSERT_TRUE(s.resize(80, 18));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("何かキーを押してください", 30000));
    std::vector<std::string> rows = paneRows(s.capture());
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(rows[6], std::string(79, '='));
    EXPECT_EQ(rows[7], " C:\\M");
    EXPECT_EQ(rows[15], " 2000:F1999.TXT");
    EXPECT_EQ(rows[16], "以降のファイルは選択画面に表示されません");
    EXPECT_EQ(rows[17], "何かキーを押してください");
}

// Esc typed during the search (here with the Enter that starts it) brings the
// stop prompt; Esc there stops, any other key goes on. Archives make the walk
// slow enough to be interrupted: each one is listed by an archiver that takes
// its time (our own lists them faster than an Esc's timeout).
TEST_F(SearchTmuxTest, EscDuringTheSearchAsksToStop)
{
    for (int i = 0; i < 150; ++i) copyFixture("TOOLS.LZH", "ARC/T" + std::to_string(1000 + i) + ".LZH");
    writeFile("slow-lha", std::string("#!/bin/sh\nsleep 0.02\nexec '") + ZEK_LHA_BINARY + "' \"$@\"\n");
    chmod((cDir + "/slow-lha").c_str(), 0755);
    std::vector<std::string> slowEnv = env();
    slowEnv.push_back("ZEK_LHA=" + cDir + "/slow-lha");
    struct Case {
        std::string answer;
        int code;
    } cases[] = {{"Escape", 1}, {"Space", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        TmuxSession s(zek("/L 'C:\\ARC' '*.NONE'"), slowEnv, cDir);
        ASSERT_TRUE(s.ok()) << s.error();
        ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
        s.sendKey("Enter");
        s.sendKey("Escape");
        ASSERT_TRUE(s.waitFor(" 検索中...[ESC]:中止  [OTHER]:続行"));
        s.sendKey(c.answer);
        EXPECT_EQ(s.exitCode(30000), c.code);
        EXPECT_EQ(s.ttyBefore(), s.ttyAfter());
    }
    EXPECT_FALSE(exists("TMP/$ZEK"));
}

}  // namespace
