// The terminal renderer: what reaches the terminal for a given model.
#include "platform/console/terminal_render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/host/charset.h"
#include "platform/console/headless.h"
#include "platform/platform.h"
#include "platform/console/terminal_codes.h"
#include "terminal_output.h"
#include "test_support.h"

namespace {

class TerminalRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        charsetInitInCLocale();
        headlessStart(25, 3);
        // Forgetting comes before the render, so that nothing an earlier test showed passes for
        // being on the terminal already.
        terminalForget();
        terminalRender(80, 25);     // the blank screen is shown
    }
};

TEST_F(TerminalRender, ControlBytesInTextAreDrawnAsGlyphsNeverSent)
{
    // The text carries a screen clear, a title sequence, a one-byte C1 introducer, DEL and SO. The
    // literal is split after \x9b because the digits that follow would be read as part of the hex
    // escape.
    conPuts("evil\x1b[2J\x1b]0;title\x1b\\\x9b" "31m\x7f\x0e.LZH");
    std::string out = terminalRender(80, 25);
    std::string text = withoutRendererSequences(out);
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    // The unsigned type matters: as a signed char, the bytes of UTF-8 characters would be negative
    // and fail the first comparison.
    for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 && c != 0x7f) << "control byte " << int(c);
    // C2 9B is U+009B in UTF-8, which a terminal may obey just like "ESC [".
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << "no C1 control either";
    EXPECT_NE(text.find("evil\xe2\x90\x9b[2J\xe2\x90\x9b]0;title"), std::string::npos) << text;
    EXPECT_NE(text.find("\xe2\x90\xa1\xe2\x90\x8e.LZH"), std::string::npos) << "DEL and SO as pictures";
}

// NO_COLOR: the terminal's own colours everywhere; what a coloured background
// marked (the bar, the prompt line) and the PC-98 reverse bit are reverse video.
TEST_F(TerminalRender, WithoutColoursBarsAreReverseVideoAndNoColourIsSent)
{
    // The switch is global and outlives the test, hence the call at the end that turns colours
    // back on. The render after it takes whatever the switch itself causes, so each case sees only
    // its own output.
    terminalRenderColours(false);
    terminalRender(80, 25);
    struct {
        int attr;
        const char* sgr;
    } cases[] = {
        {0x07, "\x1b[0m"}, {0x0F, "\x1b[0m"}, {0x0E, "\x1b[0m"}, {0xB0, "\x1b[0;7m"},
        {0xE0, "\x1b[0;7m"}, {0x1E, "\x1b[0;7m"}, {0x20B, "\x1b[0;7m"},
    };
    for (const auto& c : cases) {
        conSetAttr(c.attr);
        conPuts("x");
        std::string out = terminalRender(80, 25);
        size_t at = out.find(c.sgr);
        // The "x" has to follow the sequence; one sent after the character would not apply to it.
        EXPECT_TRUE(at != std::string::npos && out.find('x', at) != std::string::npos)
            << std::hex << c.attr << ": " << out;
        // Any sequence that goes on after the reset must be exactly the six bytes of reverse
        // video; a colour number there means a colour got through.
        for (size_t sgr = out.find("\x1b[0;"); sgr != std::string::npos; sgr = out.find("\x1b[0;", sgr + 1))
            EXPECT_EQ(out.compare(sgr, 6, "\x1b[0;7m"), 0) << std::hex << c.attr << ": a colour in " << out;
    }
    conSetCursor(CURSOR_BLOCK);
    EXPECT_NE(terminalRender(80, 25).find("\x1b[2 q"), std::string::npos) << "cursor shapes stay";
    terminalRenderColours(true);
}

TEST_F(TerminalRender, ColoursFollowTheIbmOrderAndPc98ReverseVideo)
{
    // The low four bits are the foreground, the next three the background, and 0x200 is reverse
    // video. IBM numbers blue 1 and red 4, ANSI the other way round, so bits 0 and 2 change
    // places: in 0x1E the foreground 6 becomes 3, bright 93, and the background 1 becomes 44. Bit
    // 7 has no effect: 0x86 still has background 40.
    struct {
        int attr;
        const char* sgr;
    } cases[] = {
        {0x07, "\x1b[0;37;40m"}, {0x0F, "\x1b[0;97;40m"}, {0x1E, "\x1b[0;93;44m"},
        {0xB0, "\x1b[0;30;46m"}, {0xE0, "\x1b[0;30;43m"}, {0x4C, "\x1b[0;91;41m"},
        {0x20B, "\x1b[0;96;40;7m"}, {0x20E, "\x1b[0;93;40;7m"}, {0x86, "\x1b[0;33;40m"},
    };
    for (const auto& c : cases) {
        conSetAttr(c.attr);
        conPuts("x");
        std::string out = terminalRender(80, 25);
        size_t at = out.find(c.sgr);
        EXPECT_TRUE(at != std::string::npos && out.find('x', at) != std::string::npos)
            << std::hex << c.attr << ": " << out;
    }
}

TEST_F(TerminalRender, OnlyDifferencesAreSent)
{
    conPuts("first line\r\nsecond");
    terminalRender(80, 25);
    EXPECT_EQ(terminalRender(80, 25), "") << "nothing changed";
    // Column 3 of row 2 holds the "c" of "second", so exactly one cell changes.
    conGotoXY(3, 2);
    conPuts("C");
    std::string out = withoutRendererSequences(terminalRender(80, 25));
    EXPECT_EQ(out, "C");
}

TEST_F(TerminalRender, EveryCharacterIsPlacedAtItsOwnCell)
{
    // 82 A0 is one double-width character in CP932. The second one arrives in two calls, so its
    // lead byte has to be held until the other half comes. The cells are a in 1, the first
    // character in 2 and 3, b in 4, the second in 5 and 6.
    conPuts("a\x82\xa0" "b\x82");
    conPuts("\xa0");
    std::string out = terminalRender(80, 25);
    // A double-width character: both cells blanked, then drawn from its first cell;
    // the next cell is positioned explicitly, whatever width the font gave it.
    EXPECT_NE(out.find("a\x1b[1;2H  \x1b[1;2H\xe3\x81\x82\x1b[1;4Hb\x1b[1;5H  \x1b[1;5H\xe3\x81\x82"),
              std::string::npos)
        << out;
}

TEST_F(TerminalRender, CharactersWithoutAHostFormAreReplaced)
{
    // 0xFD leads a double-byte character, as everywhere in the program.
    conPuts("\x80|\x85\x40|\xff|\xfd\x40|\x82\r");
    std::string out = withoutRendererSequences(terminalRender(80, 25));
    // A single byte without a host form becomes "?", a double-byte one the full-width question
    // mark EF BC 9F. The two blanks before the latter are its cells being cleared first.
    EXPECT_EQ(out, "?|  \xef\xbc\x9f|?|  \xef\xbc\x9f|?") << "a lone lead byte too";
}

TEST_F(TerminalRender, CursorShapes)
{
    const char* expected[] = {"\x1b[?25l", "\x1b[2 q\x1b[?25h", "\x1b[0 q\x1b[?25h", "\x1b[4 q\x1b[?25h"};
    // The array is indexed by the shape's number, not by the order of this loop.
    for (int shape : {0, 1, 3, 2}) {
        conSetCursor(shape);
        std::string out = terminalRender(80, 25);
        EXPECT_NE(out.find(expected[shape]), std::string::npos) << shape << ": " << out;
    }
    conGotoXY(10, 5);
    // conGotoXY takes the column first, while the terminal's sequence has the row first.
    EXPECT_NE(terminalRender(80, 25).find("\x1b[5;10H"), std::string::npos);
}

// The Linux console reads the usual shape sequence as a keyboard-light
// setting: it gets its own, and so does the restore sequence at the end.
TEST_F(TerminalRender, TheLinuxConsoleGetsItsOwnCursorShapes)
{
    // The entries of `shape` are indexed by shape number; the first is a filler, since the loop
    // leaves out 0. A null `term` stands for no terminal name at all.
    struct {
        const char* term;
        const char* shape[4];
        const char* restore;
    } cases[] = {
        {"linux", {"", "\x1b[?6c", "\x1b[?0c", "\x1b[?4c"}, "\x1b[?0c"},
        {"linux-16color", {"", "\x1b[?6c", "\x1b[?0c", "\x1b[?4c"}, "\x1b[?0c"},
        {"xterm-256color", {"", "\x1b[2 q", "\x1b[0 q", "\x1b[4 q"}, "\x1b[0 q"},
        {nullptr, {"", "\x1b[2 q", "\x1b[0 q", "\x1b[4 q"}, "\x1b[0 q"},
    };
    for (const auto& c : cases) {
        terminalCodesChoose(c.term);
        for (int shape : {1, 3, 2}) {
            conSetCursor(shape);
            std::string out = terminalRender(80, 25);
            EXPECT_NE(out.find(c.shape[shape]), std::string::npos) << (c.term ? c.term : "none") << shape;
        }
        EXPECT_NE(std::string(terminalCodes->restore).find(c.restore), std::string::npos);
    }
    // The chosen table is global, so the default is put back for the tests that follow.
    terminalCodesChoose(nullptr);
}

TEST_F(TerminalRender, ANarrowOrLowTerminalGetsOnlyWhatFits)
{
    // Columns 75 to 79 and row 20 both lie outside the 70 by 15 terminal asked for below.
    conGotoXY(75, 1);
    conPuts("right");
    conGotoXY(1, 20);
    conPuts("low");
    std::string out = terminalRender(70, 15);
    EXPECT_EQ(out.find("right"), std::string::npos);
    EXPECT_EQ(out.find("low"), std::string::npos);
    for (const ControlSequence& s : controlSequences(out)) {
        if (s.final != 'H') continue;
        size_t semi = s.params.find(';');
        // A position without both numbers stops the test here, before stoi would throw on an empty
        // string.
        ASSERT_NE(semi, std::string::npos) << s.params;
        EXPECT_LE(std::stoi(s.params.substr(0, semi)), 15);
        EXPECT_LE(std::stoi(s.params.substr(semi + 1)), 70);
    }
}

TEST_F(TerminalRender, TheBellIsSentAsBel)
{
    conBell();
    EXPECT_EQ(headlessBellCount(), 1);
    // The bell goes out with the next render and is used up by it, so the second render is empty.
    EXPECT_EQ(terminalRender(80, 25), "\a");
    EXPECT_EQ(terminalRender(80, 25), "");
}

// A member may be named with a byte 7: it is a glyph in its cell, at every
// redraw, and never reaches the terminal as a bell.
TEST_F(TerminalRender, AByte7IsDrawnAsAGlyphNeverRung)
{
    conPuts("A\aB");
    std::string out = terminalRender(80, 25);
    EXPECT_EQ(out.find('\a'), std::string::npos);
    EXPECT_NE(out.find("A\u2407"), std::string::npos) << out;
    EXPECT_EQ(headlessBellCount(), 0);
    // Forgetting forces the whole screen to be sent again; otherwise the unchanged glyph would be
    // skipped and the check would prove nothing.
    terminalForget();
    EXPECT_EQ(terminalRender(80, 25).find('\a'), std::string::npos);
}

}  // namespace
