// The usage screen and the explanation of TMP, row by row on the headless console.
#include <unistd.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "driver/state.h"
#include "harness.h"
#include "tmux.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "stored_screen.h"

namespace {

const char TITLE[] =
    "<<<<<<  ZEK Version 1.02 ZEK-Finder ファイル検索工具（要 LHA Ver.2.13） >>>>>>";

struct Row {
    int row;
    const char* text;
};

const Row USAGE_ROWS[] = {
        {1, TITLE},
        {3, "==============================使用方法・制限事項==============================="},
        {4, ""},
        {5, "             ZEK [/BLNSWR] [drv[path]]|[R.file] [LZH/]file[.ext]     []:option"},
        {6, ""},
        {7, "   [/BLNSWR]：B：入力要求時にアラームを鳴らす"},
        {8, "              W：検索結果をテンポラリの 'ZEK.DAT' に追加モードで書き込む"},
        {9, "              R：[R.file] ('W' により作成したファイル)から検索"},
        {10, "              L：*.LZH 内も検索"},
        {11, "              N：多重 *.LZH 内も検索"},
        {12, "              S：サブディレクトリも検索"},
        {13, ""},
        {14, " [drv[path]]：検索DRIVE(+PATH)(複数可)   例 A: A:\\ A:,B:\\,C:\\DOS (無：カレント)"},
        {15, "   |[R.file]：/..R 時に読み込むファイル名(カレント・パスの通ったディレクトリ)"},
        {16, ""},
        {17, "  [/]file[.]：LZH/：検索 LZH の指定      例 A*/ A*.LZH 中の file[.ext] を検索"},
        {18, "              file：ファイル名(複数可)   例 A*,AB?,･･･,READ*       ','で区切る"},
        {19, "              .ext：拡張子名(複数可)     例 .TXT.?ST.DOC.ME.       '.'で区切る"},
        {20, "                                                           L：拡張子無しの指定"},
        {21, " [ESC]キーで一時停止(終了)。[STOP]キーは､テンポラリにゴミが残る場合があります。"},
        {22, ""},
        {23, ""},
        {24, ""},
};

class BannerTest : public ZekTest {
protected:
    void expectUsageScreen()
    {
        for (const Row& r : USAGE_ROWS) EXPECT_EQ(row(r.row), r.text) << "row " << r.row;
        // The credit line is ours; it must stay on its row.
        EXPECT_FALSE(row(2).empty());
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
        EXPECT_EQ(row(25), "");
    }
}

TEST_F(BannerTest, HelpOptionShowsTheUsageScreenAndSucceeds)
{
    for (const char* option : {"--help", "-h"}) {
        headlessStart(25, 3);
        EXPECT_EQ(run({option}), 0) << option;
        expectUsageScreen();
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
    EXPECT_EQ(row(2), "    現在の環境変数 TMP は設定がありません");
}

TEST_F(BannerTest, TmpExplanationMarksTheFaultyCharacters)
{
    EXPECT_EQ(explainAt("", "C:"), 1);
    std::string faulty = headlessRow(4), marks = headlessRow(5);
    for (size_t column : {12, 17, 19, 37}) {
        EXPECT_EQ(marks[column - 1], '*') << column;
        EXPECT_TRUE(faulty[column - 1] == ' ' || faulty[column - 1] == '\\') << column;
    }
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
        {" '*.TXT'", "TMP=/tmp", "良例 TMP=A:", 1},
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
