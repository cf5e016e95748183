// Taking an entry text apart at its '>' separators: the readers in the core,
// and what the catalogue's check and the command make of hostile shapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.h"
#include "core/entry_text.h"
#include "search/search.h"

namespace {

using V = std::vector<std::string>;

std::vector<std::string> components(const char* text)
{
    std::vector<std::string> pieces;
    size_t length;
    for (const char* p = text; (p = nextComponent(p, &length)) != nullptr; p += length) pieces.emplace_back(p, length);
    return pieces;
}

// Every component, empty ones included.
std::vector<std::string> allComponents(const char* text)
{
    std::vector<std::string> pieces;
    size_t length;
    for (const char* p = text; p;) {
        const char* piece = p;
        p = takeComponent(piece, &length);
        pieces.emplace_back(piece, length);
    }
    return pieces;
}

TEST(EntryText, ComponentsBetweenRunsOfArrows)
{
    EXPECT_EQ(components(""), V{});
    EXPECT_EQ(components(">>"), V{});
    EXPECT_EQ(components(" >OUTER.LZH>A.TXT"), (V{" ", "OUTER.LZH", "A.TXT"}));
    EXPECT_EQ(components(">OUTER.LZH>>INNER.LZH>"), (V{"OUTER.LZH", "INNER.LZH"}));
    EXPECT_EQ(components("\x95\\>B"), (V{"\x95\\", "B"}));
}

// The shapes a catalogue line or a listing may hold, through each reader:
// the list and the pipe skip empty components, the command and the
// extraction count them (so a chosen level is the same component for both),
// and blanks stay for the caller to drop. '>' after a lead byte still
// separates: it is no trail byte.
TEST(EntryText, HostileShapesThroughEveryReader)
{
    struct Case {
        const char* text;
        V all, nonEmpty;
        const char* second;   // componentAt(text, 2); nullptr: there is none
    } cases[] = {
        {"A.LZH>>X", {"A.LZH", "", "X"}, {"A.LZH", "X"}, ""},
        {">X", {"", "X"}, {"X"}, "X"},
        {"A.LZH>", {"A.LZH", ""}, {"A.LZH"}, ""},
        {"A.LZH", {"A.LZH"}, {"A.LZH"}, nullptr},
        {"", {""}, {}, nullptr},
        {">", {"", ""}, {}, ""},
        {"A.LZH        >  >X   ", {"A.LZH        ", "  ", "X   "}, {"A.LZH        ", "  ", "X   "}, "  "},
        {"A.LZH>..>X", {"A.LZH", "..", "X"}, {"A.LZH", "..", "X"}, ".."},
        {"A.LZH>\x95>X", {"A.LZH", "\x95", "X"}, {"A.LZH", "\x95", "X"}, "\x95"},
        {"\x95\\>\x83\x5C", {"\x95\\", "\x83\x5C"}, {"\x95\\", "\x83\x5C"}, "\x83\x5C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(allComponents(c.text), c.all);
        EXPECT_EQ(components(c.text), c.nonEmpty);
        size_t length = 99;
        const char* second = componentAt(c.text, 2, &length);
        if (c.second) {
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(std::string(second, length), c.second);
        } else {
            EXPECT_EQ(second, nullptr);
        }
        EXPECT_EQ(componentAt(c.text, 0, &length), nullptr);
    }
    size_t length;
    EXPECT_EQ(withoutFillingBlanks("X.TXT   ", 8), 5u);
    EXPECT_EQ(withoutFillingBlanks("   ", 3), 0u);
    EXPECT_EQ(withoutFillingBlanks(" X", 2), 2u) << "only the blanks behind fill";
    EXPECT_EQ(componentAt("A>B>C", 4, &length), nullptr);
}

// A catalogue entry's chain (from its first '>') and its member: an empty
// component, blanks alone, "..", a path or a drive refuse the entry.
TEST(EntryText, TheCataloguesChainCheckRefusesEveryEmptyOrClimbingComponent)
{
    struct Case {
        const char* chain;
        const char* inner;
        int stays;
    } cases[] = {
        {"", "X.TXT", 1},
        {">A.LZH", "X.TXT", 1},
        {">A.LZH        ", "X.TXT", 1},
        {"> A.LZH", "X.TXT", 1},   // blanks on either side are dropped
        {">A.LZH>B.LZH", "X.TXT", 1},
        {">", "X.TXT", 0},
        {">>A.LZH", "X.TXT", 0},
        {">A.LZH>", "X.TXT", 0},
        {">A.LZH>>B.LZH", "X.TXT", 0},
        {">   ", "X.TXT", 0},
        {">..", "X.TXT", 0},
        {">A.LZH>..  ", "X.TXT", 0},
        {">A\\B.LZH", "X.TXT", 1},   // a member in a folder of its container
        {">A\\..\\B.LZH", "X.TXT", 0},
        {">\\B.LZH", "X.TXT", 0},
        {">A\\\\B.LZH", "X.TXT", 0},
        {">A\\", "X.TXT", 0},
        {">A.LZH", "SUB\\X.TXT", 1},
        {">A.LZH", "\\X.TXT", 0},
        {">A.LZH", "SUB\\..\\X.TXT", 0},
        {">A.LZH", "C:\\X.TXT", 0},
        {">D:A.LZH", "X.TXT", 0},
        {">A.LZH", "", 0},
        {">A.LZH", "..", 0},
        {">\x95", "X.TXT", 1},        // a lead byte at the end stands alone
        {">\x83\x5C.LZH", "X.TXT", 1},   // ソ: its 0x5C is a trail byte
    };
    for (const Case& c : cases) EXPECT_EQ(chainStaysInPlace(c.chain, c.inner), c.stays) << c.chain << " " << c.inner;
}

class EntryTextCommandTest : public CommandTest {};

// The chosen component, as the command reads it from an entry of each shape:
// what the archiver is asked to extract (nothing: the entry was refused).
TEST_F(EntryTextCommandTest, TheCommandCountsEmptyComponentsAndRefusesThem)
{
    startCore();
    setenv("ZEK_TEST_FAKE_LHA", "1", 1);
    writeFile("DOC/ARC.LZH", "arc\n");
    writeFile("DOC/DOC.TXT", "doc\n");
    struct Case {
        const char* entry;
        int level;
        V members;   // the last argument of each archiver call
        V lines;     // the command lines run
    } cases[] = {
        {"ARC.LZH      >>X.TXT", 3, {}, {}},
        {"ARC.LZH      >>X.TXT", 2, {}, {}},
        {">X.TXT", 2, {}, {}},
        {"ARC.LZH      >", 2, {}, {}},
        {"ARC.LZH      >     ", 2, {}, {}},
        {"ARC.LZH      >..   ", 2, {}, {}},
        {"ARC.LZH      >X.TXT>", 2, {"X.TXT"}, {"  echo X.TXT"}},
        {"ARC.LZH      >X.TXT   ", 2, {"X.TXT"}, {"  echo X.TXT"}},
        {"DOC.TXT      >", 1, {}, {"  echo DOC.TXT"}},
        {"DOC.TXT      >>", 1, {}, {"  echo DOC.TXT"}},
        {"ARC.LZH      >\x95>X.TXT", 3, {"\x95", "X.TXT"}, {"  echo X.TXT"}},   // '>' after a lead byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " level " + std::to_string(c.level));
        std::remove(shellLog.c_str());
        std::remove(lhaLog.c_str());
        ASSERT_TRUE(runOn(c.entry, "C:\\DOC", c.level, "A:echo ZEK-FILENAME", c.lines.empty() ? "" : "\r"));
        V members;
        for (const std::string& call : lhaCalls()) members.push_back(call.substr(call.rfind('|') + 1));
        EXPECT_EQ(members, c.members);
        V lines;
        for (const std::string& line : shellLines()) lines.push_back(rtrim(line));
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
