// The result list: rows, pages, the path line and the colours of the current row.
#include "select/select.h"
#include "selection_fixture.h"

#include "console/console.h"
#include "stored_screen.h"

namespace {

// The window starts at screen row 5, so its first row is the row 5 the tests read back. The level
// is set before drawing because drawCurrentEntry reads it and may correct it.
class ResultListTest : public SelectionTest {
protected:
    void drawCurrentAtTop(int level)
    {
        conWindow(1, 5, 80, listRows + 4);
        conSetAttr(ATTR_NORMAL);
        selection.chainLevel = level;
        drawCurrentEntry(0);
    }
};

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// Each archive name takes 13 padded columns and a separator, so the whole text is 5 * 14 + 5 = 75
// characters, too long to be shown whole.
const std::vector<std::string> SIX = {"A1.LZH", "A2.LZH", "A3.LZH", "A4.LZH", "A5.LZH", "E.TXT"};

// One drawing of a row: the stored components, chainLevel before and after, and a letter for each
// column, where H is the bar, V the rest of the current entry and N the number in front.
struct ColourCase {
    std::vector<std::string> parts;   // empty: the slot holds nothing
    int levelIn, levelOut;
    bool pc98;
    std::string colours;              // columns 1.. of the row
};

TEST_F(ResultListTest, CurrentRowShowsComponentsAndTheSelectedOneAsTheBar)
{
    // The number, four archives with separators, the fifth as the bar, its separator and the dots:
    // 6 + 56 + 13 + 1 + 3 = 79 columns.
    const std::string six = std::string(6, 'N') + repeat(std::string(13, 'V') + "V", 4) +
                            std::string(13, 'H') + "V" + "VVV";
    // Levels count from 1 at the outermost component. In these cases a level outside the chain
    // moves to its nearest end: with two components 5 becomes 2, with three 0 becomes 1. An empty
    // slot gives 1.
    const ColourCase cases[] = {
        {{"README.TXT"}, 3, 1, false, std::string(6, 'N') + std::string(13, 'H')},
        {{"README.TXT"}, 0, 1, false, std::string(6, 'N') + std::string(13, 'H')},
        {{"ARC.LZH", "README.TXT"}, 5, 2, false, "NNNNNN" + std::string(13, 'V') + "V" + std::string(10, 'H')},
        {{"ARC.LZH", "README.TXT"}, 1, 1, false, "NNNNNN" + std::string(13, 'H') + "V" + std::string(10, 'V')},
        {{"ARC.LZH", "README.TXT"}, 2, 2, true, "NNNNNN" + std::string(13, 'V') + "V" + std::string(10, 'H')},
        {{"ARC.LZH", "INNER.LZH", "README.TXT"}, 2, 2, false,
         "NNNNNN" + std::string(13, 'V') + "V" + std::string(13, 'H') + "V" + std::string(10, 'V')},
        {{"ARC.LZH", "INNER.LZH", "README.TXT"}, 0, 1, false,
         "NNNNNN" + std::string(13, 'H') + "V" + std::string(13, 'V') + "V" + std::string(10, 'V')},
        {{"ARC.LZH", "INNER.LZH", "README.TXT"}, 4, 3, false,
         "NNNNNN" + std::string(13, 'V') + "V" + std::string(13, 'V') + "V" + std::string(10, 'H')},
        {SIX, 5, 5, false, six},
        {SIX, 1, 1, true,
         std::string(6, 'N') + std::string(13, 'H') + "V" + std::string(13 * 4 + 3, 'V') + "VVV" + "V"},
        {{}, 3, 1, false, "NNNNNN"},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << entry(c.parts) << " level " << c.levelIn);
        resetState();
        headlessStart(25, c.pc98 ? 0x50 : 3);
        initConsoleMode();
        if (c.parts.empty())
            addResult(nullptr, nullptr);
        else
            addResult(entry(c.parts), "C:\\");
        drawCurrentAtTop(c.levelIn);
        EXPECT_EQ(selection.chainLevel, c.levelOut);
        EXPECT_EQ(attrs(5, 1, static_cast<int>(c.colours.size())), c.colours);
        // Right of the expected text, up to column 80, no column may carry the bar.
        EXPECT_EQ(attrs(5, static_cast<int>(c.colours.size()) + 1, 80).find('H'), std::string::npos);
        EXPECT_EQ(headlessCursorRow(), 5);
        EXPECT_EQ(headlessCursorColumn(), 1);
    }
}

TEST_F(ResultListTest, CurrentRowShowsTheSameCharactersAsThePlainRow)
{
    // Up to 68 characters the two rows agree; six components are cut to
    // 70 characters and "..." on both.
    for (const auto& parts : {std::vector<std::string>{"ARC.LZH", "INNER.LZH", "README.TXT"}, SIX}) {
        resetState();
        headlessStart(25, 3);
        addResult(entry(parts), "C:\\");
        conWindow(1, 5, 80, listRows + 4);
        drawPlainEntry(0);
        std::string plain = row(5);
        drawCurrentAtTop(5);
        EXPECT_EQ(row(5), plain);
    }
    std::string sixText = entry(SIX);
    ASSERT_EQ(sixText.size(), 75u);
    // The loop ended with SIX, so row 5 still holds its current row: 6 + 70 + 3 = 79 columns.
    EXPECT_EQ(row(5), "    1:" + sixText.substr(0, 70) + "...");
}

TEST_F(ResultListTest, PlainRowAfterTheCurrentRowLeavesNothingBehind)
{
    // 69 characters: the plain row shows them whole, the current row is cut
    // to 68 and " >..." and is wider.
    std::string text = entry({"A1.LZH", "A2.LZH", "A3.LZH", "A4.LZH", "LONGNAME.TEXT"});
    // Four archives of 14 and a last name of 13. The current row takes 6 + 68 + 5 = 79 columns and
    // the plain one 75, so the plain drawing must blank the last four and reset their colours.
    ASSERT_EQ(text.size(), 69u);
    addResult(text, "C:\\");
    drawCurrentAtTop(5);
    EXPECT_EQ(row(5), "    1:" + text.substr(0, 68) + " >...");
    // Needs no cursor move, since drawing the current row leaves the cursor at that row's start.
    drawPlainEntry(0);
    EXPECT_EQ(row(5), "    1:" + text);
    EXPECT_EQ(attrs(5, 1, 80), std::string(80, 'N'));
}

TEST_F(ResultListTest, ShortenedRowsNeverSplitADoubleByteCharacter)
{
    // Two characters of two bytes each. After 69 letters a cut at 70 bytes would split the first,
    // so 69 remain; after 67 letters the current row's cut at 68 does the same.
    std::string jp = utf8ToCp932("日本");
    addResult(std::string(69, 'x') + jp, "C:\\");
    conWindow(1, 5, 80, listRows + 4);
    drawPlainEntry(0);
    EXPECT_EQ(headlessRow(5), "    1:" + std::string(69, 'x') + "...");
    addResult(std::string(67, 'x') + jp, "C:\\");
    drawCurrentAtTop(5);
    conGotoXY(1, 2);
    drawCurrentEntry(1);
    EXPECT_EQ(headlessRow(6), "    2:" + std::string(67, 'x') + " >...");
}

TEST_F(ResultListTest, PageShowsItsEntriesNumberedFromTheStore)
{
    for (int i = 0; i < 30; i++) addResult(entry({"F" + std::to_string(i + 1) + ".TXT"}), "C:\\");
    // The argument is a zero-based index, so 21 puts the entry numbered 22 on top.
    drawPage(21);
    EXPECT_TRUE(headlessScreenIs("result_list/page_from_22"));
    EXPECT_EQ(headlessCursorRow(), 5);
    EXPECT_EQ(headlessCursorColumn(), 1);
    drawPage(0);
    EXPECT_TRUE(headlessScreenIs("result_list/page_from_1"));
    EXPECT_EQ(headlessCursorRow(), 5);

    // An empty slot shows only its number.
    free(resultStore.entryText[3]);
    // Null marks the slot as empty and drops the pointer just freed. Index 3 is the entry numbered
    // 4.
    resultStore.entryText[3] = nullptr;
    drawPage(0);
    EXPECT_TRUE(headlessScreenIs("result_list/page_empty_slot"));
}

TEST_F(ResultListTest, PathLineShowsTheDirectoryAndKeepsTheRule)
{
    addResult(entry({"A.TXT"}), "C:\\DOC");
    addResult(entry({"B.TXT"}), "C:\\" + std::string(100, 'D'));
    addResult(nullptr, nullptr);
    drawHeader();
    drawPathLine(0);
    EXPECT_TRUE(headlessScreenIs("result_list/path_line"));
    EXPECT_EQ(headlessCursorRow(), 5);

    // A long directory keeps its end after "...", on its row: the label and
    // the rule stay.
    drawPathLine(1);
    EXPECT_TRUE(headlessScreenIs("result_list/path_line_long_cut"));
    drawPathLine(2);
    EXPECT_TRUE(headlessScreenIs("result_list/path_line_no_directory"));

    // The longest that fits whole, and one more.
    addResult(entry({"C.TXT"}), "C:\\" + std::string(71, 'E'));
    addResult(entry({"D.TXT"}), "C:\\" + std::string(71, 'E') + "F");
    drawPathLine(3);
    EXPECT_TRUE(headlessScreenIs("result_list/path_line_longest_whole"));
    drawPathLine(4);
    EXPECT_TRUE(headlessScreenIs("result_list/path_line_one_more_cut"));

    // A Japanese one is cut between characters, never inside one.
    std::string kanji;
    for (int i = 0; i < 50; i++) kanji += "\x95\x5C";   // 100 bytes of double-byte characters
    addResult(entry({"E.TXT"}), "C:\\" + kanji);
    drawPathLine(5);
    EXPECT_TRUE(headlessScreenIs("result_list/path_line_double_byte_cut"));
    EXPECT_EQ(headlessCursorRow(), 5);
}

}  // namespace
