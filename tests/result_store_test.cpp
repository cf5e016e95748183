// Match recording: the running list with its directory groups, the entry
// texts, and both limits of the result store.
#include <cstring>

#include "console/console.h"
#include "core/result_store.h"
#include "search/search.h"
#include "search_testing.h"
#include "stored_screen.h"

namespace {

class ResultStoreTest : public SearchTest {
protected:
    // Names of `length` bytes with the extension .TXT, distinct and in byte
    // order from `prefix`.
    static std::string longName(const std::string& prefix, int index, size_t length)
    {
        char number[12];   // room for any int
        snprintf(number, sizeof number, "%03d", index);
        std::string name = prefix + number;
        return name + repeat('x', length - name.size() - 4) + ".TXT";
    }
    // The cases that try the byte budget use the original machine's.
    void TearDown() override
    {
        resultByteBudget = MAX_RESULT_BYTES;
        SearchTest::TearDown();
    }
};

// C:\G\A holds three matches, C:\G\B one, then names that do not match; the
// run is paused by an Esc typed during a later file, and the prompt is left
// unanswered so the screen can be read.
TEST_F(ResultStoreTest, RunningListShowsTheLatestDirectoryGroup)
{
    const std::string longA = "a3" + repeat('x', 80) + ".txt";
    writeFiles("G/A", {"a1.txt", "a2.txt", longA});
    writeFiles("G/B", {"b1.txt"});
    std::vector<std::string> rest;
    for (int i = 0; i < 30; ++i) rest.push_back("z" + std::to_string(10 + i) + ".dat");
    writeFiles("G/B", rest);

    struct Case {
        const char* shown;    // the Esc is typed once this is shown
        const char* screen;   // tests/screens/result_store/running_list_NAME
    } cases[] = {
        // Paused at a2.txt: C:\G\A with match 1; at the first name after b1.txt:
        // C:\G\B with match 4.
        {"    1:a1.txt", "first_group"},
        {"    4:b1.txt", "second_group"},
    };
    for (const auto& c : cases) {
        headlessStart(25, 3);
        startThenEscOnceShown(c.shown);
        ASSERT_EQ(runUntilWait({"/S", "C:\\G", "*.TXT"}), -2);
        ASSERT_EQ(promptRow, 8);
        EXPECT_TRUE(headlessScreenIs(std::string("result_store/running_list_") + c.screen));
        for (int col = 1; col <= 7; ++col) EXPECT_EQ(headlessAttr(col, 8), ATTR_VALUE);
        EXPECT_EQ(headlessAttr(6, 9), ATTR_NORMAL);
    }
    // The long entry: shown as its first 70 bytes and "...", stored whole.
    ASSERT_NE(resultStore.entryText[2], nullptr);
    EXPECT_EQ(std::string(resultStore.entryText[2]), longA);
    EXPECT_EQ(resultStore.entryDir[2], resultStore.entryDir[0]);
    EXPECT_STREQ(resultStore.entryDir[3], "C:\\G\\B");
}

// Each text the store keeps takes its bytes and a NUL of the budget: the two
// directory texts (7 each), three entries of 13 bytes and a long one. A budget
// of exactly that is full after the last match; one byte more is not.
TEST_F(ResultStoreTest, EveryKeptTextCountsAgainstTheBudget)
{
    const std::string longA = "a3" + repeat('x', 80) + ".txt";
    writeFiles("G/A", {"a1.txt", "a2.txt", longA});
    writeFiles("G/B", {"b1.txt"});
    const unsigned kept = 7 + 14 + 14 + (longA.size() + 1) + 7 + 14;
    struct Case {
        unsigned budget;
        unsigned limitCount;   // 0: the store never filled
    } cases[] = {{kept, 4}, {kept + 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        headlessStart(25, 3);
        resultByteBudget = c.budget;
        headlessKeys(c.limitCount ? "\r " + LEAVE_SELECTION : "\r" + LEAVE_SELECTION);
        int code = run({"/S", "C:\\G", "*.TXT"});
        EXPECT_EQ(resultStore.limitCount, c.limitCount);
        EXPECT_EQ(resultStore.entryCount, 4u);
        ASSERT_NE(resultStore.entryText[3], nullptr);
        EXPECT_STREQ(resultStore.entryText[3], "b1.txt       ");
        EXPECT_EQ(code, leftSelectionCode());
    }
}

TEST_F(ResultStoreTest, LongEntryIsCutOnScreen)
{
    const std::string name = "a" + repeat('y', 90) + ".txt";
    writeFiles("G", {name, "b.txt"});
    startThenEscOnceShown("    1:a");
    ASSERT_EQ(runUntilWait({"C:\\G", "*.TXT"}), -2);
    EXPECT_TRUE(headlessScreenIs("result_store/long_entry_cut"));
}

// A directory header longer than a row is cut to one; the store and the
// result file keep the whole directory.
TEST_F(ResultStoreTest, LongDirectoryHeaderStaysOnOneRow)
{
    const std::string dir = repeat('D', 100);
    writeFiles(dir, {"a.txt", "b.txt"});
    startThenEscOnceShown("    1:a");
    ASSERT_EQ(runUntilWait({"/W", "C:\\" + dir, "*.TXT"}), -2);
    const std::string full = "C:\\" + dir;
    EXPECT_TRUE(headlessScreenIs("result_store/long_directory_header"));
    EXPECT_EQ(std::string(resultStore.entryDir[0]), full);
}

// The cut never splits a double-byte character: byte 70 would be the first
// half of one, so 69 bytes are shown.
TEST_F(ResultStoreTest, LongEntryCutKeepsDoubleByteCharactersWhole)
{
    std::string kana;
    for (int i = 0; i < 40; ++i) kana += "あ";
    writeFiles("G", {"a" + kana + ".txt", "b.txt"});
    startThenEscOnceShown("    1:a");
    ASSERT_EQ(runUntilWait({"C:\\G", "*.TXT"}), -2);
    EXPECT_TRUE(headlessScreenIs("result_store/long_entry_double_byte_cut"));
    EXPECT_EQ(strlen(resultStore.entryText[0]), 1u + 80 + 4);
}

// Entry texts: a name of up to 12 bytes filled to 13 columns, a longer one whole.
TEST_F(ResultStoreTest, EntryTextsInTheResultFile)
{
    const std::string longName = "longer-than-12.txt";
    writeFiles("E", {"A.TXT", "ABCDEFGH.TXT", longName});
    writeFiles("E/SUB", {"C.TXT"});
    headlessKeys("\r" + LEAVE_SELECTION);
    run({"/SW", "C:\\E", "*.TXT"});
    EXPECT_EQ(resultFileText(), "C:\\E\r\n"
                                "A.TXT        \r\n"
                                "ABCDEFGH.TXT \r\n" +
                                    longName + "\r\n"
                                "C:\\E\\SUB\r\n"
                                "C.TXT        \r\n");
    EXPECT_STREQ(resultStore.entryText[1], "ABCDEFGH.TXT ");
    EXPECT_STREQ(resultStore.entryDir[3], "C:\\E\\SUB");
    EXPECT_EQ(resultStore.haveResults, 1);
}

// Match 2000 fills the store: the notice follows its line and, without W, the
// program waits for a key.
TEST_F(ResultStoreTest, TwoThousandEntriesWithoutWriteWaitAndStop)
{
    writeFiles("M", numberedNames(2005));
    headlessKeys("\r");
    ASSERT_EQ(runUntilWait({"C:\\M", "*.TXT"}), -2);
    EXPECT_TRUE(headlessScreenIs("result_store/store_full_waits"));
    EXPECT_EQ(resultStore.limitCount, 2000u);

    // Answered: the walk stops, nothing after match 2000 is counted.
    headlessStart(25, 3);
    headlessKeys("\r " + LEAVE_SELECTION);
    int code = run({"C:\\M", "*.TXT"});
    EXPECT_EQ(resultStore.limitCount, 2000u);
    EXPECT_EQ(resultStore.entryCount, 2000u);
    EXPECT_STREQ(resultStore.entryText[1999], "F1999.TXT    ");
    EXPECT_EQ(code, leftSelectionCode());
}

TEST_F(ResultStoreTest, TwoThousandEntriesWithWriteGoOn)
{
    writeFiles("M", numberedNames(2005));
    startThenEscOnceShown(" 2004:F2003.TXT");   // paused at the last file to read the screen
    ASSERT_EQ(runUntilWait({"/W", "C:\\M", "*.TXT"}), -2);
    // The notice between matches 2000 and 2001.
    EXPECT_TRUE(headlessScreenIs("result_store/store_full_goes_on"));
    EXPECT_EQ(resultStore.entryCount, 2004u);
    EXPECT_EQ(resultStore.limitCount, 2000u);
    EXPECT_EQ(resultStore.entryText[1999] != nullptr, true);

    headlessStart(25, 3);
    std::remove((cDir + "/TMP/ZEK.DAT").c_str());
    headlessKeys("\r" + LEAVE_SELECTION);
    int code = run({"/W", "C:\\M", "*.TXT"});
    std::string text = resultFileText();
    size_t lines = 0;
    for (char ch : text) lines += ch == '\n';
    EXPECT_EQ(lines, 1u + 2005);
    EXPECT_EQ(text.substr(text.size() - 15), "F2004.TXT    \r\n");
    EXPECT_EQ(code, leftSelectionCode());
}

// Host names are long: 2000 entries of 40-byte names, each in a directory of
// its own with a long path, all fit, and the 2000-entry limit is the one met.
TEST_F(ResultStoreTest, TwoThousandLongNamesAreAllOffered)
{
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i) names.push_back(longName("N" + std::to_string(i / 1000), i % 1000, 40));
    writeFiles("L", names);
    const std::string deep = "D/" + repeat('d', 200) + "/" + repeat('e', 200);
    writeFiles(deep, {longName("Z", 0, 40)});
    headlessKeys("\r " + LEAVE_SELECTION);
    int code = run({"/S", "C:\\", "*.TXT"});
    EXPECT_EQ(resultStore.entryCount, 2000u);
    EXPECT_EQ(resultStore.limitCount, 2000u);
    for (unsigned i = 0; i < 2000; ++i) ASSERT_NE(resultStore.entryText[i], nullptr) << i;
    EXPECT_EQ(std::string(resultStore.entryText[0]), longName("Z", 0, 40));
    EXPECT_EQ(std::string(resultStore.entryDir[0]), "C:\\D\\" + repeat('d', 200) + "\\" + repeat('e', 200));
    EXPECT_EQ(std::string(resultStore.entryText[1999]), longName("N1", 998, 40));
    EXPECT_STREQ(resultStore.entryDir[1999], "C:\\L");
    EXPECT_EQ(code, leftSelectionCode());
}

// Exactly 32000 bytes count as full: the notice follows the match that reached
// them. With one byte more to spare, the next match is the one.
TEST_F(ResultStoreTest, ExactByteBudgetCountsAsFull)
{
    // "C:\B" takes 5 bytes; 125 entries of 254 bytes and one of 119 take 31995.
    std::vector<std::string> names;
    for (int i = 0; i < 125; ++i) names.push_back(longName("A", i, 254));
    names.push_back(longName("B", 0, 119));
    names.push_back("C.TXT");
    writeFiles("B", names);
    struct Case {
        unsigned budget, limitCount;   // the screen is budget_full_BUDGET
    } cases[] = {
        {32000, 126},   // the notice follows the B name
        {32001, 127},   // and C.TXT
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        headlessStart(25, 3);
        resultByteBudget = c.budget;
        headlessKeys("\r");
        ASSERT_EQ(runUntilWait({"C:\\B", "*.TXT"}), -2);
        EXPECT_EQ(resultStore.limitCount, c.limitCount);
        EXPECT_EQ(resultStore.entryCount, c.limitCount);
        EXPECT_TRUE(headlessScreenIs(std::string("result_store/budget_full_") + std::to_string(c.budget)));
    }
}

// The directory text of a new group takes the last of the budget: the entry
// after it is counted, not stored, and the notice follows it at once.
TEST_F(ResultStoreTest, DirectoryTextTakesTheLastOfTheBudget)
{
    // "C:\P\D1" takes 8 bytes, its entries 31987: 31995 before "C:\P\D2" (8).
    std::vector<std::string> names;
    for (int i = 0; i < 125; ++i) names.push_back(longName("A", i, 254));
    names.push_back(longName("B", 0, 111));
    writeFiles("P/D1", names);
    writeFiles("P/D2", {"X.TXT", "Y.TXT"});
    resultByteBudget = 32000;
    headlessKeys("\r" + LEAVE_SELECTION);
    int code = run({"/SW", "C:\\P", "*.TXT"});
    EXPECT_EQ(resultStore.limitCount, 127u);
    EXPECT_EQ(resultStore.entryText[126], nullptr);
    EXPECT_EQ(resultStore.entryDir[126], nullptr);
    EXPECT_NE(resultFileText().find("C:\\P\\D2\r\nX.TXT        \r\nY.TXT        \r\n"),
              std::string::npos);
    EXPECT_EQ(code, leftSelectionCode());
}

}  // namespace
