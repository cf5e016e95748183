// The filter of the selection screen: '/' opens it on the prompt rows, every
// key narrows the list, Enter keeps it, Esc clears it, and the list it leaves
// works as the whole one does.
#include "console/console.h"
#include "core/result_store.h"
#include "core/run_state.h"
#include "core/selection.h"
#include "select/select.h"
#include "selection_fixture.h"
#include "stored_screen.h"

namespace {

// CP932 texts.
const char A_KATAKANA[] = "\x83\x41";                  // the trail byte is 'A'
const char NIHONGO[] = "\x93\xfa\x96\x7b\x8c\xea";     // three kanji
const char SETSUMEI[] = "\x90\xe0\x96\xbe";

class ListFilterTest : public SelectionTest {
protected:
    // Eight entries, Shift-JIS names among them, in directories C:\D1 ...
    void fillMixed()
    {
        const std::vector<std::vector<std::string>> entries = {
            {"README.TXT"},
            {"GAME.LZH", std::string(NIHONGO) + ".TXT"},
            {std::string(A_KATAKANA) + ".DOC"},
            {"TOOLS.LZH", "readme.doc"},
            {std::string(SETSUMEI) + ".TXT"},
            {"DISK.FDI", "GAME2\\" + std::string(NIHONGO) + ".DOC"},
            {"\x82\x83" "A.BAT"},   // the bytes of A_KATAKANA, but across two characters
            {"LOG.TXT"},
        };
        for (size_t i = 0; i < entries.size(); i++)
            addResult(entry(entries[i]), "C:\\D" + std::to_string(i + 1));
    }

    void restart()
    {
        resetState();
        headlessStart(25, 3);
        for (int i = 0; i < TEMPLATE_COUNT; i++)
            setTemplate(i, std::string(1, char('A' + i)) + ":echo " PLACEHOLDER);
        fillMixed();
    }

    // The selection screen over the eight entries after `keys`.
    void after(const std::string& keys)
    {
        restart();
        EXPECT_FALSE(withKeys(keys, runSelection)) << "the selection screen was left";
    }

    // The same over F1.TXT ... F150.TXT in C:\D1 ...
    void afterMany(const std::string& keys)
    {
        resetState();
        headlessStart(25, 3);
        for (int i = 1; i <= 150; i++)
            addResult(entry({"F" + std::to_string(i) + ".TXT"}), "C:\\D" + std::to_string(i));
        EXPECT_FALSE(withKeys(keys, runSelection)) << "the selection screen was left";
    }

    static std::string toUtf8(const char* cp932)
    {
        if (std::string(cp932) == NIHONGO) return "日本語";
        return cp932;
    }

    // The numbers of the rows of the list, top to bottom.
    std::vector<int> numbers()
    {
        std::vector<int> out;
        for (int r = 5; r <= 25; r++) {
            std::string text = row(r);
            if (text.size() < 6 || text[5] != ':') break;
            out.push_back(std::stoi(text.substr(0, 5)));
        }
        return out;
    }

    // The screen row of the current entry (its number in colour), -1 for none.
    static int currentRow()
    {
        for (int r = 5; r <= 25; r++)
            if (headlessAttr(7, r) != ATTR_NORMAL) return r;
        return -1;
    }
};

TEST_F(ListFilterTest, AnEntryShowsWhenItHoldsEveryWord)
{
    const struct {
        std::string text, filter;
        bool shown;
    } cases[] = {
        {"README.TXT", "read", true},
        {"README.TXT", "me.t", true},
        {"README.TXT", "txt read", true},           // every word, in any order
        {"README.TXT", "read doc", false},
        {"README.TXT", "  read   ", true},
        {"README.TXT", std::string("read\x81\x40txt"), true},   // the double-byte blank parts words too
        {"README.TXT", "", true},
        {"ARC.LZH      >readme.doc", "ARC>README", false},
        {"ARC.LZH      >readme.doc", "lzh >read", true},
        {std::string(A_KATAKANA) + ".DOC", "a", false},           // never a trail byte
        {std::string(A_KATAKANA) + ".DOC", A_KATAKANA, true},
        {"\x82\x83" "A.BAT", A_KATAKANA, false},                  // characters whole
        {std::string(NIHONGO) + ".TXT", "\x96\x7b", true},        // the second kanji alone
        {std::string(NIHONGO) + ".TXT", "\x7b\x8c", false},
        {"\x83\x65\x83\x4c.TXT", "e", false},                     // a trail byte is not upper-cased
        {"x.txt", "X.TXT", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " / " + testing::PrintToString(c.filter));
        EXPECT_EQ(entryHoldsFilter(c.text.c_str(), c.filter.c_str()), c.shown ? 1 : 0);
    }
}

// The filter line as it narrows, and the page it leaves after Enter: the
// entries keep their numbers and the current entry stays current.
TEST_F(ListFilterTest, TheFilterLineNarrowsAtOnceAndEnterKeepsTheFilter)
{
    after("2/do");
    EXPECT_TRUE(headlessScreenIs("selection/filter_line"));
    EXPECT_EQ(numbers(), (std::vector<int>{3, 4, 6}));

    after("2/tx");
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 5, 8}));
    EXPECT_EQ(currentRow(), 6);   // entry 2 still matches and stays current
    after("2/txt\r");
    EXPECT_TRUE(headlessScreenIs("selection/filtered_page"));
    EXPECT_EQ(row(3), " PATH:C:\\D2");
    // '/' again edits the filter kept; a word more narrows further.
    after(std::string("2/txt\r/") + NIHONGO);   // the editor adds the blank
    EXPECT_EQ(row(2), std::string("txt ") + toUtf8(NIHONGO));
    EXPECT_EQ(numbers(), (std::vector<int>{2}));
    // Esc clears it: the whole list again, entry 2 current.
    after("2/txt\r/\x1b");
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(currentRow(), 6);
    EXPECT_EQ(row(2), std::string(79, '='));
}

TEST_F(ListFilterTest, AFilterThatLeavesNothingIsNotKept)
{
    after("222222/zzz");
    EXPECT_EQ(numbers(), std::vector<int>{});
    EXPECT_EQ(row(3), " PATH:");
    EXPECT_NE(row(1).find(" 0件"), std::string::npos) << row(1);
    after("222222/zzz\r");   // refused: still on the filter line
    EXPECT_EQ(row(2), "zzz");
    after("222222/zzz\r\b\b\b" "doc");   // editing goes on
    EXPECT_EQ(numbers(), (std::vector<int>{3, 4, 6}));
    EXPECT_EQ(currentRow(), 7);   // entry 7 is gone: the last before it
    after("222222/zzz\x1b");
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(row(3), " PATH:C:\\D7");
}

// One entry left: moves do nothing, the component keys and a template act on
// it, and leaving offers its directory.
TEST_F(ListFilterTest, CommandsComponentsAndLeavingWorkOnTheNarrowedList)
{
    after(std::string("/") + SETSUMEI + "\r" "2" "7" "9" "8");
    EXPECT_EQ(numbers(), std::vector<int>{5});
    EXPECT_EQ(row(3), " PATH:C:\\D5");
    EXPECT_EQ(currentRow(), 5);

    after("/fdi\r" "4" "a");   // the disk image, then its template
    EXPECT_EQ(selection.chainLevel, 1);
    EXPECT_EQ(row(2), "  echo DISK.FDI");
    EXPECT_EQ(std::string(selection.selectedEntry), entry({"DISK.FDI", "GAME2\\" + std::string(NIHONGO) + ".DOC"}));
    EXPECT_EQ(std::string(selection.selectedDir), "C:\\D6");

    restart();
    headlessKeys("/log\r\x1b\r\x1b");
    runSelection();
    EXPECT_EQ(row(1), "カレント変更終了？：C:\\D8");
    EXPECT_EQ(RunState, RUN_ABORTED);
}

// A narrowed list of several pages pages as the whole one does, by its own
// positions, under the store's numbers.
TEST_F(ListFilterTest, PagingWalksTheNarrowedList)
{
    std::vector<int> ones;   // the entries whose name holds a 1
    for (int i = 1; i <= 150; i++)
        if (std::to_string(i).find('1') != std::string::npos) ones.push_back(i);
    ASSERT_GT(ones.size(), 42u);
    const std::string up("\0H", 2), down("\0P", 2);
    auto pathOf = [](int number) { return " PATH:C:\\D" + std::to_string(number); };

    afterMany("/1\r" "7");
    EXPECT_EQ(numbers(), std::vector<int>(ones.begin() + 21, ones.begin() + 42));
    EXPECT_EQ(currentRow(), 5);
    EXPECT_EQ(row(3), pathOf(ones[21]));
    afterMany("/1\r" "7" + up);   // the last row of the first page
    EXPECT_EQ(numbers(), std::vector<int>(ones.begin(), ones.begin() + 21));
    EXPECT_EQ(currentRow(), 25);
    EXPECT_EQ(row(3), pathOf(ones[20]));
    afterMany("/1\r" "7" + up + down + down);
    EXPECT_EQ(row(3), pathOf(ones[22]));
    EXPECT_EQ(currentRow(), 6);
    afterMany("/1\r" "7" "9");
    EXPECT_EQ(row(3), pathOf(1));
}

}  // namespace
