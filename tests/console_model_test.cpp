// The console operations against the cell model: conPuts rules and window rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sjis.h"
#include "platform/console/console_model.h"
#include "platform/console/headless.h"
#include "platform/platform.h"

namespace {

// Drives the console calls against the headless screen and compares the cells, cursor and
// attributes that result. The larger part is a table: each case is a list of operations that
// apply() turns into console calls on a fresh 25-row screen, after which the listed rows, the
// cursor and the bell count are checked. The single tests after it cover what the table does not
// hold, such as attributes, formatted output, byte pairing and resizing. Coordinates count from 1,
// those given to gotoXY from the window's corner and those checked from the screen's.
struct Op {          // one console call of a case
    enum Kind { PUTS, WINDOW, GOTO, ATTR, CLEAR, CLEAR_EOL } kind;
    std::string text;
    // The meaning depends on kind: WINDOW takes left, top, right and bottom, GOTO column and row,
    // ATTR the attribute in a alone. The other kinds leave all four at 0.
    int a = 0, b = 0, c = 0, d = 0;
};
Op puts(const std::string& t) { return {Op::PUTS, t}; }
Op window(int l, int t, int r, int b) { return {Op::WINDOW, "", l, t, r, b}; }
Op gotoXY(int x, int y) { return {Op::GOTO, "", x, y}; }
Op attr(int a) { return {Op::ATTR, "", a}; }
Op clear() { return {Op::CLEAR, ""}; }
Op clearEol() { return {Op::CLEAR_EOL, ""}; }

struct Case {
    const char* name;
    std::vector<Op> ops;
    // Rows not listed here are not compared, so a case must name each row it cares about. Trailing
    // blanks are not part of the text: a cleared row is "".
    std::vector<std::pair<int, std::string>> rows;   // screen row, its UTF-8 text
    int cursorColumn, cursorRow;                     // screen coordinates
    int bells = 0;
};

void apply(const Op& op)
{
    switch (op.kind) {
    case Op::PUTS: conPuts(op.text.c_str()); break;
    case Op::WINDOW: conWindow(op.a, op.b, op.c, op.d); break;
    case Op::GOTO: conGotoXY(op.a, op.b); break;
    case Op::ATTR: conSetAttr(op.a); break;
    case Op::CLEAR: conClearWindow(); break;
    case Op::CLEAR_EOL: conClearEol(); break;
    }
}

// Rows 1-12 each start with their number, so scrolling shows which rows moved.
std::vector<Op> numberedRows()
{
    std::vector<Op> ops;
    for (int r = 1; r <= 12; r++) ops.push_back(puts("row" + std::to_string(r) + (r < 12 ? "\r\n" : "")));
    // Back to the top left, so that what a case adds does not depend on where the numbering ended.
    ops.push_back(gotoXY(1, 1));
    return ops;
}

std::vector<Op> join(std::vector<Op> a, const std::vector<Op>& b)
{
    // a is the function's own copy, so appending to it leaves the caller's list alone.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Must stay above the table: both are built at run time in order of definition, and the table's
// texts use this one.
const std::string A = "\x82\xa0";   // "あ" in CP932

// Two cases worked through. For "a\tb\tc", a fills column 1, the tab goes from 2 to 9 for b, the
// next from 10 to 17 for c, and the cursor ends at 18. In a window starting at column 3 the same
// stop, window column 9, is screen column 11, so X stands there after ten blanks. The narrow
// window covers columns 4-5 of rows 9-11: only the digits move up, which turns row9 into row10 and
// leaves a bare "row" in row 11.
const Case cases[] = {
    {"a byte 7 takes its cell and rings nothing", {puts("a\ab\a")}, {{1, "a\ab\a"}}, 5, 1, 0},
    {"backspace moves left", {puts("abc\b\bX")}, {{1, "aXc"}}, 3, 1},
    {"backspace at the left edge stays", {puts("\b\bX")}, {{1, "X"}}, 2, 1},
    {"backspace at the window's left edge stays",
     {window(10, 3, 30, 6), puts("\bX")}, {{3, "         X"}}, 11, 3},
    {"tab goes to the next multiple of eight", {puts("a\tb\tc")}, {{1, "a       b       c"}}, 18, 1},
    {"tab from a multiple of eight goes a full stop", {puts("12345678\tX")}, {{1, "12345678        X"}}, 18, 1},
    {"tab counts from the window's left edge",
     {window(3, 1, 40, 5), puts("\tX")}, {{1, "          X"}}, 12, 1},
    {"tab past the right edge goes to the next row", {gotoXY(75, 1), puts("\tX")}, {{2, "X"}}, 2, 2},
    {"CR returns to the left column", {puts("abc\rX")}, {{1, "Xbc"}}, 2, 1},
    {"LF keeps the column", {puts("ab\ncd")}, {{1, "ab"}, {2, "  cd"}}, 5, 2},
    {"CR LF starts the next row", {puts("ab\r\ncd")}, {{2, "cd"}}, 3, 2},
    {"double-byte character takes two cells", {puts("x" + A + "y")}, {{1, "xあy"}}, 5, 1},
    {"lead byte waits for its trail byte across calls",
     {puts("x\x82"), puts("\xa0y")}, {{1, "xあy"}}, 5, 1},
    {"a cursor move ends the wait: the lead byte stands alone",
     {puts("\x83"), gotoXY(1, 1), puts("J:")}, {{1, "J:"}}, 3, 1},
    {"a new window ends the wait as well",
     {puts("ab\x83"), window(1, 1, 80, 25), puts("JKL")}, {{1, "JKL"}}, 4, 1},
    {"lead byte before a control byte stands alone",
     {puts("\x82\rZ")}, {{1, "Z"}}, 2, 1},
    {"0xFD and 0xFE lead a double-byte character as the text rules have it",
     {puts("x\xFD\x41\xFE\x40y")}, {{1, "x??y"}}, 7, 1},
    {"double-byte character in the last column moves to the next row",
     {puts("abc"), gotoXY(80, 1), puts(A + "z")}, {{1, "abc"}, {2, "あz"}}, 4, 2},
    {"double-byte character in a window's last column moves to the next row",
     {window(1, 1, 10, 5), gotoXY(10, 1), puts(A)}, {{1, ""}, {2, "あ"}}, 3, 2},
    {"double-byte character in the last two columns fits",
     {gotoXY(79, 1), puts(A)}, {{1, std::string(78, ' ') + "あ"}}, 1, 2},
    {"overwriting half of a double-byte character blanks the other half",
     {puts(A + A), gotoXY(2, 1), puts("x"), gotoXY(4, 1), puts("y")},
     {{1, " x y"}}, 5, 1},
    {"writing past the right edge wraps", {gotoXY(79, 1), puts("abc")}, {{1, std::string(78, ' ') + "ab"}, {2, "c"}}, 2, 2},
    {"wrapping in a window stays in the window",
     {window(5, 2, 8, 4), puts("abcdef")}, {{2, "    abcd"}, {3, "    ef"}}, 7, 3},
    {"LF in the last row scrolls the screen",
     join(numberedRows(), {gotoXY(3, 25), puts("\nX")}), {{1, "row2"}, {11, "row12"}, {12, ""}, {25, "  X"}}, 4, 25},
    {"writing past the bottom right corner scrolls",
     join(numberedRows(), {gotoXY(80, 25), puts("x")}), {{1, "row2"}, {24, std::string(79, ' ') + "x"}, {25, ""}}, 1, 25},
    {"only the active window scrolls",
     join(numberedRows(), {window(1, 3, 80, 5), puts("\n\n\n\n")}),
     {{1, "row1"}, {2, "row2"}, {3, "row5"}, {4, ""}, {5, ""}, {6, "row6"}}, 1, 5},
    {"a narrow window scrolls only its columns",
     join(numberedRows(), {window(4, 9, 5, 11), gotoXY(1, 3), puts("\n")}),
     {{8, "row8"}, {9, "row10"}, {10, "row11"}, {11, "row"}, {12, "row12"}}, 4, 11},
    {"scrolling in the current attribute blanks the new row",
     join(numberedRows(), {attr(0x1F), window(1, 1, 80, 2), gotoXY(1, 2), puts("\n")}),
     {{1, "row2"}, {2, ""}, {3, "row3"}}, 1, 2},
    {"a window out of range is ignored",
     {window(10, 5, 20, 8), puts("a"), window(0, 1, 80, 25), window(1, 0, 80, 25), window(1, 1, 81, 25),
      window(1, 1, 80, 26), window(5, 1, 4, 25), window(1, 5, 80, 4), puts("b")},
     {{5, "         ab"}}, 12, 5},
    {"a window homes the cursor", {puts("abc"), window(3, 4, 10, 6), puts("X")}, {{4, "  X"}}, 4, 4},
    {"gotoXY is relative to the window", {window(10, 5, 20, 8), gotoXY(2, 3), puts("X")}, {{7, "          X"}}, 12, 7},
    {"gotoXY outside the window is ignored",
     {window(10, 5, 20, 8), gotoXY(3, 2), gotoXY(12, 1), gotoXY(1, 5), gotoXY(0, 1), gotoXY(1, 0), puts("X")},
     {{6, "           X"}}, 13, 6},
    {"writing the window's last cell wraps and scrolls the window", {window(10, 5, 20, 8), gotoXY(11, 4), puts("X")},
     {{7, std::string(19, ' ') + "X"}, {8, ""}}, 10, 8},
    {"clearing the window stays inside it",
     join(numberedRows(), {window(2, 2, 3, 3), clear(), puts("Z")}),
     {{1, "row1"}, {2, "rZ 2"}, {3, "r  3"}, {4, "row4"}}, 3, 2},
    {"clearing to the end of the line stops at the window's edge",
     join(numberedRows(), {window(1, 1, 3, 5), gotoXY(2, 1), clearEol()}),
     {{1, "r  1"}, {2, "row2"}}, 2, 1},
};

// GoogleTest finds this by argument type, so it must stay in the namespace of Case. It makes a
// failure show the case's name instead of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConPutsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConPutsTest, Screen)
{
    const Case& c = GetParam();
    // Without a new start, the window, attribute or waiting lead byte of the previous case would
    // carry over into this one.
    headlessStart(25, 3);
    for (const Op& op : c.ops) apply(op);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(headlessRowUtf8(row), text) << "row " << row;
    EXPECT_EQ(headlessCursorColumn(), c.cursorColumn);
    EXPECT_EQ(headlessCursorRow(), c.cursorRow);
    EXPECT_EQ(headlessBellCount(), c.bells);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    // GoogleTest accepts only letters, digits and underscores here, and the names must differ: two
    // cases that differ only in punctuation would clash. The cast keeps isalnum defined for bytes
    // above 0x7F.
    for (const char* p = info.param.name; *p; p++) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// A case can be picked by its full name, for example
// Rules/ConPutsTest.Screen/CR_LF_starts_the_next_row.
INSTANTIATE_TEST_SUITE_P(Rules, ConPutsTest, ::testing::ValuesIn(cases), caseName);

TEST(ConsoleModel, AttributesFollowTheText)
{
    headlessStart(25, 3);
    // Wider than one byte, so a cell that kept only the low eight bits would fail the checks
    // below.
    conSetAttr(0x20B);
    conPuts("a\x82\xa0");
    conSetAttr(15);
    conPuts("b");
    EXPECT_EQ(headlessAttr(1, 1), 0x20B);
    EXPECT_EQ(headlessAttr(2, 1), 0x20B);
    // Column 3 is the right half of the double-byte character; both halves carry the attribute it
    // was written in.
    EXPECT_EQ(headlessAttr(3, 1), 0x20B);
    EXPECT_EQ(headlessAttr(4, 1), 15);
    EXPECT_EQ(headlessAttr(5, 1), 7);
    conWindow(1, 2, 80, 3);
    conSetAttr(0xE0);
    conClearWindow();
    // Clearing fills with the current attribute up to the window's last cell; row 4, just below
    // the window, keeps the 7 of a fresh screen.
    EXPECT_EQ(headlessAttr(80, 3), 0xE0);
    EXPECT_EQ(headlessAttr(1, 4), 7);
}

TEST(ConsoleModel, TextInfoReportsWindowCursorAndMode)
{
    headlessStart(20, 0x54);
    conWindow(3, 4, 50, 18);
    conGotoXY(5, 6);
    conSetAttr(0x20E);
    conSetCursor(0);
    ConTextInfo info;
    conTextInfo(&info);
    EXPECT_EQ(info.winLeft, 3);
    EXPECT_EQ(info.winTop, 4);
    EXPECT_EQ(info.winRight, 50);
    EXPECT_EQ(info.winBottom, 18);
    EXPECT_EQ(conWhereX(), 5);
    EXPECT_EQ(conWhereY(), 6);
    EXPECT_EQ(info.curX, 5);
    EXPECT_EQ(info.curY, 6);
    EXPECT_EQ(info.attribute, 0x20E);
    EXPECT_EQ(info.screenWidth, 80);
    EXPECT_EQ(info.screenHeight, 20);
    EXPECT_EQ(info.mode, 0x54);
    EXPECT_EQ(headlessCursorShape(), 0);
    // The window's corner counts as 1: column 3 + 5 - 1 = 7 and row 4 + 6 - 1 = 9.
    EXPECT_EQ(headlessCursorColumn(), 7);
    EXPECT_EQ(headlessCursorRow(), 9);
}

TEST(ConsoleModel, PrintfFormatsAsPuts)
{
    headlessStart(25, 3);
    conPrintf("%5u:%s%c", 42u, "README.TXT", '!');
    EXPECT_EQ(headlessRowUtf8(1), "   42:README.TXT!");
    // 3000 characters make 37 full rows and 40 more, which is longer than the screen. It scrolls,
    // row 2 still ends up full, and the cursor stands at 41.
    std::string wide(3000, 'x');
    conPrintf("\r\n%s", wide.c_str());
    EXPECT_EQ(headlessRowUtf8(2), std::string(80, 'x'));
    EXPECT_EQ(headlessCursorColumn(), 3000 % 80 + 1);
}

// The screen pairs bytes as the core's text rules do, so a name cut to fit a
// column by sjisCut ends where its cells end.
TEST(ConsoleModel, CellsPairBytesAsTheTextRulesDo)
{
    for (int lead = 0x80; lead <= 0xFF; lead++) {
        for (int trail : {0x20, 0x3E, 0x40, 0x5C, 0x7E, 0x7F, 0x80, 0xA0, 0xFC, 0xFD}) {
            const char text[] = {static_cast<char>(lead), static_cast<char>(trail), '\0'};
            // A new screen for each pair, since a lead byte still waiting would otherwise join the
            // next text.
            headlessStart(25, 3);
            conPuts(text);
            bool paired = conCell(1, 1).kind == CELL_LEFT;
            EXPECT_EQ(paired, isLeadByte(static_cast<unsigned char>(lead)) && isTrailByte(static_cast<unsigned char>(trail)))
                << std::hex << lead << " " << trail;
            if (paired) {
                // The pair needs two columns, so a cut to one column keeps neither byte rather
                // than half a character.
                EXPECT_EQ(sjisCut(text, 2, 1), 0u) << std::hex << lead << " " << trail;
            }
        }
    }
}

TEST(ConsoleModel, ControlBytesWithoutMeaningTakeACell)
{
    headlessStart(25, 3);
    // Eight bytes, eight cells, cursor at 9: the Esc starts no sequence, and "[2J" is shown as
    // text instead of clearing the screen.
    conPuts("a\x1b[2Jb\x7f\x01");
    EXPECT_EQ(headlessRow(1), "a\x1b[2Jb\x7f\x01");
    EXPECT_EQ(headlessCursorColumn(), 9);
}

TEST(ConsoleModel, AResizeKeepsTheRowsAndAFullHeightWindowFollows)
{
    headlessStart(25, 3);
    conPuts("top");
    conGotoXY(1, 25);
    conPuts("bottom");
    // The window still covers all 25 rows, so its bottom edge moves with the screen's.
    conModelResize(30);
    ConTextInfo info;
    conTextInfo(&info);
    EXPECT_EQ(info.screenHeight, 30);
    EXPECT_EQ(info.winBottom, 30);
    EXPECT_EQ(headlessRowUtf8(1), "top");
    EXPECT_EQ(headlessRowUtf8(25), "bottom");
    conModelResize(20);
    conTextInfo(&info);
    EXPECT_EQ(info.winBottom, 20);
    // The cursor was in row 25 after "bottom", which no longer exists, so it is pulled up to the
    // new last row.
    EXPECT_EQ(headlessCursorRow(), 20);
    conWindow(1, 1, 80, 10);
    conModelResize(40);
    conTextInfo(&info);
    EXPECT_EQ(info.winBottom, 10) << "a window of part of the screen stays";
    conModelResize(5);
    conTextInfo(&info);
    EXPECT_EQ(info.screenHeight, 12) << "never fewer rows than the program needs";
}

}  // namespace
