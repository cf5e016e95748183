// The usage screen and the explanation of TMP, row by row on the headless console.
#include <unistd.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "harness.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "stored_screen.h"
#include "tmux.h"

namespace {

class BannerTest : public ZekTest {
protected:
    void expectUsageScreen()
    {
        // The credit line (row 2) is ours; it must stay on its row.
        EXPECT_TRUE(headlessScreenIs("banner/usage"));
    }

    // The explanation, called directly where the cursor stands, with TMP set
    // to `tmp` (nullptr: unset); gives the exit code.
    int explainAt(const char* before, const char* tmp)
    {
        EXPECT_EQ(chdir(cDir.c_str()), 0);
        std::string error;
        EXPECT_EQ(hostInit(&error), 0) << error;
        dosPutEnv((std::string("TMP=") + (tmp ? tmp : "")).c_str());
        conWindow(1, 1, 80, 25);
        conPuts(before);
        try {
            explainTmp();
        } catch (const HeadlessExit& e) {
            return e.code;
        }
        return -1;
    }
};

TEST_F(BannerTest, UsageScreenForABadCommandLine)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"/S"}, {"A:", "B:", "C:", "D:"}}) {
        headlessStart(25, 3);
        EXPECT_EQ(run(args), 1);
        expectUsageScreen();
    }
}

TEST_F(BannerTest, HelpOptionShowsTheUsageScreenAndSucceeds)
{
    for (const char* option : {"--help", "-h"}) {
        headlessStart(25, 3);
        EXPECT_EQ(run({option}), 0) << option;
        // The usage screen, and under it the row for --cat and --extract.
        EXPECT_TRUE(headlessScreenIs("banner/help")) << option;
    }
}

TEST_F(BannerTest, UsageScreenColumnsLineUp)
{
    EXPECT_EQ(run({}), 1);
    // The L of row 20 points at the last '.' of ".ME." on row 19.
    std::string r19 = headlessRow(19), r20 = headlessRow(20);
    EXPECT_EQ(r20.find('L'), r19.find(".ME.") + 3);
}

TEST_F(BannerTest, DrawTitleClearsTheWholeList)
{
    for (int rows : {20, 21}) {
        headlessStart(25, 3);
        conWindow(1, 1, 80, 25);
        for (int r = 1; r <= 25; r++) {
            conGotoXY(1, r);
            conPuts("x");
        }
        listRows = rows;
        drawTitle();
        EXPECT_TRUE(headlessScreenIs("banner/title_list_" + std::to_string(rows)));
        EXPECT_EQ(headlessCursorRow(), 2);
        EXPECT_EQ(headlessCursorColumn(), 1);
    }
}

TEST_F(BannerTest, TmpExplanationWithItsValueAsSet)
{
    EXPECT_EQ(explainAt("ABCD", "C:\\TMP "), 1);
    EXPECT_TRUE(headlessScreenIs("banner/tmp_as_set"));
}

TEST_F(BannerTest, TmpExplanationWithoutTmpStartsWithABareLineFeed)
{
    EXPECT_EQ(explainAt("ABCD", nullptr), 1);
    // The bare "\n" keeps the column: the line starts under the cursor.
    EXPECT_TRUE(headlessScreenIs("banner/tmp_unset"));
}

TEST_F(BannerTest, TmpExplanationMarksTheFaultyCharacters)
{
    EXPECT_EQ(explainAt("", "C:"), 1);
    // The marks of row 5 stand under columns 12, 17, 19 and 37 of row 4.
    EXPECT_TRUE(headlessScreenIs("banner/tmp_faulty_marks"));
}

}  // namespace

TEST(VersionOption, PrintsTheVersionLineAndSucceeds)
{
    std::string out;
    EXPECT_EQ(runShell(std::string(ZEK_BINARY) + " --version </dev/null", &out), 0);
    EXPECT_EQ(out, "zek 1.02 (POSIX host)\n");
}

TEST(UsageInATerminal, RealBinaryShowsTheScreensAndEndsWithTheirCodes)
{
    struct Case {
        const char* args;
        const char* tmp;
        const char* shows;
        int code;
    } cases[] = {
        {"", "TMP=C:\\tmp", "使用方法・制限事項", 1},
        {" --help", "TMP=C:\\tmp", "[ESC]キーで一時停止(終了)", 0},
        {" '*.TXT'", "TMP=C:\\nonexistent-zek-tmp", "良例 TMP=A:", 1},
    };
    for (const Case& c : cases) {
        TmuxSession s(std::string(ZEK_BINARY) + c.args,
                      {"LC_ALL=C.UTF-8", "ZEK_DRIVES", c.tmp, "ZEKS", "ZEKP", "ZEKD"}, "/tmp");
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_TRUE(s.waitFor(c.shows)) << c.args;
        EXPECT_EQ(s.exitCode(), c.code) << c.args;
        EXPECT_EQ(s.ttyBefore(), s.ttyAfter()) << c.args;
    }
}
