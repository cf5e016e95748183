// The search run: the status screen row by row, the start prompt, the path
// loop with its early ends, the exit codes.
#include <unistd.h>

#include <cstring>

#include "console/console.h"
#include "core/result_store.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search_testing.h"
#include "stored_screen.h"

namespace {

const std::string RULE = repeat('=', 79);

class SearchRunTest : public SearchTest {};

// The status screen stays on screen when Esc answers the start prompt.
TEST_F(SearchRunTest, StatusScreenForPatternsEndingWithDot)
{
    headlessKeys("\x1b");
    EXPECT_EQ(run({"C:\\", "A*,READ*.TXT.DOC."}), 1);
    EXPECT_TRUE(headlessScreenIs("search_run/status_dot_patterns"));
    EXPECT_EQ(headlessCursorShape(), 2);
}

TEST_F(SearchRunTest, StatusScreenRowsAndCuts)
{
    struct Case {
        std::vector<std::string> args;
        std::string screen;   // stored as search_run/status_SCREEN
    } cases[] = {
        {{"C:\\", "README.TXT"}, "readme"},
        {{"/bw", "C:\\", "ABCDEFGHIJ,X.TEXT.?ST"}, "cuts"},
        {{"/SL", "C:\\", "A*/READ*"}, "archive_mask"},
        {{"/N", "C:\\ONE,C:\\TWO", "*.*"}, "two_paths"},
        {{"/R", "old.dat", "README.*"}, "catalogue"},
    };
    makeDir("ONE");
    makeDir("TWO");
    writeFile("OLD.DAT", "C:\\ONE\r\n");
    for (const auto& c : cases) {
        headlessStart(25, 3);
        headlessKeys("\x1b");
        EXPECT_EQ(run(c.args), 1);
        EXPECT_TRUE(headlessScreenIs("search_run/status_" + c.screen)) << c.args.back();
    }
}

// Labels are normal, values light cyan, " ON " and the archive mask in the
// highlight bar.
TEST_F(SearchRunTest, StatusScreenAttributes)
{
    headlessKeys("\x1b");
    EXPECT_EQ(run({"/L", "C:\\", "A*/READ*"}), 1);
    EXPECT_TRUE(headlessScreenIs("search_run/status_attributes"));
    EXPECT_EQ(headlessAttr(8, 3), ATTR_VALUE);                  // the path
    EXPECT_EQ(headlessAttr(2, 4), ATTR_NORMAL);                 // "条件"
    EXPECT_EQ(headlessAttr(13, 4), ATTR_VALUE);                 // Beep "OFF "
    EXPECT_EQ(headlessAttr(39, 4), ATTR_HIGHLIGHT_IBM);         // Lzh " ON "
    EXPECT_EQ(headlessAttr(37, 4), ATTR_NORMAL);                // its label's colon
    EXPECT_EQ(headlessAttr(8, 5), ATTR_NORMAL);                 // "FILE(s)"
    for (int col = 42; col <= 47; ++col) EXPECT_EQ(headlessAttr(col, 5), ATTR_HIGHLIGHT_IBM);
    EXPECT_EQ(headlessAttr(49, 5), ATTR_NORMAL);                // " 内検索"
    EXPECT_EQ(headlessAttr(8, 6), ATTR_VALUE);                  // the pattern
}

// On a PC-98 console the search runs with the user's own key strings: the
// remapping of the console set-up is undone at once.
TEST_F(SearchRunTest, Pc98KeysRemappedAndRestoredBeforeTheSearch)
{
    headlessStart(20, 0x50);
    unsigned char before[6], after[6];
    headlessPc98KeyDef(0x19, before);
    headlessKeys("\x1b");
    EXPECT_EQ(run({"C:\\", "*.TXT"}), 1);
    std::string log;
    char word[16];
    for (int key = 0x15; key <= 0x1C; ++key) {
        snprintf(word, sizeof word, "G%02X S%02X ", key, key);
        log += word;
    }
    for (int key = 0x15; key <= 0x1C; ++key) {
        snprintf(word, sizeof word, "S%02X ", key);
        log += word;
    }
    log.pop_back();
    EXPECT_EQ(headlessKeyDefLog(), log);
    headlessPc98KeyDef(0x19, after);
    EXPECT_EQ(memcmp(before, after, 6), 0);
    EXPECT_EQ(listRows, 16);
}

TEST_F(SearchRunTest, EscAtStartPromptStillCreatesResultFile)
{
    writeFile("DOC/README.TXT", "x");
    headlessKeys("\x1b");
    EXPECT_EQ(run({"/W", "C:\\DOC", "*.TXT"}), 1);
    EXPECT_TRUE(exists("TMP/ZEK.DAT"));
    EXPECT_EQ(resultFileText(), "");
    EXPECT_EQ(resultStore.entryCount, 0u);
    EXPECT_EQ(findRow(" 検索中..."), 0);
}

TEST_F(SearchRunTest, ResultFileThatCannotBeOpenedEndsWithCode3)
{
    makeDir("TMP/ZEK.DAT");   // a directory where the file should be
    writeFile("DOC/README.TXT", "x");
    headlessKeys("\r");
    EXPECT_EQ(run({"/W", "C:\\DOC", "*.TXT"}), 3);
    EXPECT_EQ(resultStore.entryCount, 0u);
    EXPECT_EQ(headlessCursorShape(), 2);
}

TEST_F(SearchRunTest, NothingFoundEndsWithCode0AndLeavesTheScreen)
{
    writeFile("DOC/README.TXT", "x");
    headlessKeys("\r");
    EXPECT_EQ(run({"C:\\DOC", "*.NONE"}), 0);
    EXPECT_TRUE(headlessScreenIs("search_run/nothing_found"));
    EXPECT_EQ(headlessCursorShape(), 2);
}

// Esc, answered with Esc, during the first path ends only that path.
TEST_F(SearchRunTest, StopDuringFirstPathStillSearchesTheSecond)
{
    writeFiles("ONE", {"A1.TXT", "A2.TXT"});
    writeFiles("TWO", {"B1.TXT"});
    startThenEscOnceShown(" 検索中...");   // seen on A1.TXT
    headlessKeys("\x1b" + LEAVE_SELECTION);
    int code = run({"/W", "C:\\ONE,C:\\TWO", "*.TXT"});
    EXPECT_EQ(resultFileText(), "C:\\TWO\r\nB1.TXT       \r\n");
    ASSERT_NE(resultStore.entryText[0], nullptr);
    EXPECT_STREQ(resultStore.entryText[0], "B1.TXT       ");
    EXPECT_STREQ(resultStore.entryDir[0], "C:\\TWO");
    EXPECT_EQ(code, leftSelectionCode());
}

// The same stop with nothing found in the second path ends with code 0.
TEST_F(SearchRunTest, StopDuringFirstPathThenNothingFoundIsCode0)
{
    writeFiles("ONE", {"A1.TXT"});
    writeFiles("TWO", {"B1.DOC"});
    startThenEscOnceShown(" 検索中...");
    headlessKeys("\x1b");
    EXPECT_EQ(run({"C:\\ONE,C:\\TWO", "*.TXT"}), 0);
    EXPECT_EQ(resultStore.entryCount, 0u);
    EXPECT_EQ(headlessKeysLeft(), 0);
}

// Esc answered with Esc during the last path, nothing recorded: code 1.
TEST_F(SearchRunTest, StopDuringLastPathWithNothingFoundIsCode1)
{
    writeFiles("ONE", {"A1.TXT"});
    startThenEscOnceShown(" 検索中...");
    headlessKeys("\x1b");
    EXPECT_EQ(run({"C:\\ONE", "*.TXT"}), 1);
}

// The key is polled in every directory, also when no name in it matches.
TEST_F(SearchRunTest, StopWhereNothingMatchesIsSeen)
{
    writeFiles("ONE", {"A1.DOC"});
    writeFiles("ONE/SUB", {"B1.DOC"});
    writeFiles("ONE/SUB/DEEP", {"C1.DOC"});
    startThenEscOnceShown(" 検索中...");
    headlessKeys("\x1b");
    EXPECT_EQ(run({"/S", "C:\\ONE", "*.TXT"}), 1);
    EXPECT_EQ(headlessKeysLeft(), 0);
}

// A key other than Esc at the stop prompt goes on.
TEST_F(SearchRunTest, OtherKeyAtStopPromptGoesOn)
{
    writeFiles("ONE", {"A1.TXT", "A2.TXT"});
    startThenEscOnceShown(" 検索中...");
    headlessKeys(" " + LEAVE_SELECTION);
    int code = run({"C:\\ONE", "*.TXT"});
    ASSERT_NE(resultStore.entryText[1], nullptr);
    EXPECT_STREQ(resultStore.entryText[1], "A2.TXT       ");
    EXPECT_EQ(code, leftSelectionCode());
}

// The store filling up without W ends the run after that path: the second
// path is never entered, so the running list never shows its match B1.TXT. (A
// key typed once it does would be read, silently, at the poll for B2.TXT.)
TEST_F(SearchRunTest, StoreFullDuringFirstPathSkipsTheSecond)
{
    writeFiles("ONE", numberedNames(2001));
    writeFiles("TWO", {"B1.TXT", "B2.TXT"});
    headlessKeys("\r " + LEAVE_SELECTION);
    headlessTypeAheadOnceShown("x", ":B1.TXT");
    int code = run({"C:\\ONE,C:\\TWO", "*.TXT"});
    EXPECT_EQ(resultStore.limitCount, 2000u);
    ASSERT_NE(resultStore.entryText[1999], nullptr);
    EXPECT_STREQ(resultStore.entryText[1999], "F1999.TXT    ");
    EXPECT_EQ(headlessKeysLeft(), 1) << "the running list showed B1.TXT";
    EXPECT_EQ(code, 1);
}

// With W a full store ends nothing: every path is searched and written.
TEST_F(SearchRunTest, StoreFullWithWriteSearchesEveryPath)
{
    writeFiles("ONE", numberedNames(2001));
    writeFiles("TWO", {"B1.TXT"});
    headlessKeys("\r" + LEAVE_SELECTION);
    int code = run({"/W", "C:\\ONE,C:\\TWO", "*.TXT"});
    EXPECT_EQ(resultStore.limitCount, 2000u);
    std::string text = resultFileText();
    EXPECT_NE(text.find("F2000.TXT    \r\nC:\\TWO\r\nB1.TXT       \r\n"), std::string::npos);
    EXPECT_EQ(text.substr(0, 8), "C:\\ONE\r\n");
    EXPECT_EQ(code, leftSelectionCode());
}

// A work directory that cannot be made during the second path: the two
// messages, exit code 3, no selection screen, every directory as at start.
TEST_F(SearchRunTest, WorkAreaFailureDuringSecondPathEndsWithCode3)
{
    writeFiles("ONE", {"A1.TXT"});
    // The nested archive is the first thing that needs the work directory.
    copyFixture("OUTER.LZH", "TWO/OUTER.LZH");
    writeFile("TMP/$ZEK", "a file where the work directory should go");
    makeDir("X");
    headlessKeys("\r");
    EXPECT_EQ(run({"/N", "C:\\ONE,C:\\TWO", "*.TXT"}, cDir + "/X"), 3);
    std::string s = screen();
    EXPECT_NE(s.find("\nファイル・ディレクトリの作成・削除で異常終了しました。\nテンポラリを確認してください。\n"),
              std::string::npos)
        << s;
    EXPECT_EQ(headlessKeysLeft(), 0);
    EXPECT_EQ(headlessCursorShape(), 2);
    char path[DOS_PATH_SIZE];
    ASSERT_EQ(dosGetCurDir(3, path, sizeof path), 0);
    EXPECT_STREQ(path, "C:\\X");
}

}  // namespace
