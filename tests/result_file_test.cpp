// The catalogue: W writes every match under its directory line, R reads the
// file back and records the same entries as the search that wrote it.
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/result_store.h"
#include "harness.h"
#include "platform/host/host.h"
#include "stored_screen.h"
#include "test_support.h"

namespace {

const std::string START = "\r";             // any key but Esc at the start prompt
const std::string LEAVE = "\x1b\r\x1b";     // quit, confirm, keep the directory

std::string pad13(const std::string& name) { return name.size() < 13 ? name + std::string(13 - name.size(), ' ') : name; }

class ResultFileTest : public ZekTest {
protected:
    int search(const std::vector<std::string>& args, const std::string& keys = START + LEAVE)
    {
        headlessStart(25, 3);   // a fresh key script for every run
        headlessKeys(keys);
        return run(args);
    }
    // Writes a catalogue under C:\CAT\ZEK.DAT and searches it.
    int searchCatalogue(const std::string& content, const std::string& options, const std::string& spec,
                        const std::string& keys = START + LEAVE)
    {
        writeFile("CAT/ZEK.DAT", content);
        return search({options, "C:\\CAT\\ZEK.DAT", spec}, keys);
    }
    // A tree with plain files in several directories.
    void makeTree()
    {
        writeFile("DOC/README.TXT", "r");
        writeFile("DOC/NOTES.TXT", "n");
        writeFile("DOC/SUB/DEEP.TXT", "d");
        writeFile("BIN/TOOL.EXE", "x");
        writeFile("BIN/HELP.TXT", "h");
        writeFile("ROOT.TXT", "t");
    }
    bool workAreaEmpty(bool catalogueAllowed)
    {
        for (auto& e : std::filesystem::directory_iterator(cDir + "/TMP"))
            if (!(catalogueAllowed && (e.path().filename() == "ZEK.DAT" || e.path().filename() == "ZEK.IDX")))
                return false;
        return true;
    }
};

TEST_F(ResultFileTest, WrittenCatalogueReadsBackTheSameEntriesUnderTheSameHeaders)
{
    makeTree();
    search({"/SW", "C:\\", "*.TXT"});
    Entries written = storedEntries();
    ASSERT_EQ(written.size(), 5u);
    EXPECT_EQ(written[0], (std::pair<std::string, std::string>{"C:\\", "ROOT.TXT     "}));
    EXPECT_TRUE(workAreaEmpty(true));

    std::string file = readFile("TMP/ZEK.DAT");
    EXPECT_EQ(file.substr(0, 20), "C:\\\r\nROOT.TXT     \r\n");
    EXPECT_EQ(file.find("\n\n"), std::string::npos);

    search({"/R", "C:\\TMP\\ZEK.DAT", "*.TXT"});
    EXPECT_EQ(storedEntries(), written);
    EXPECT_EQ(readFile("TMP/ZEK.DAT"), file) << "reading never writes";
}

TEST_F(ResultFileTest, ArchiveMembersAndNestedMembersReadBackAsWritten)
{
    copyFixture("TOOLS.LZH", "BIN/TOOLS.LZH");
    copyFixture("OUTER.LZH", "ARC/OUTER.LZH");
    copyFixture("LOWER.LZH", "ARC/LOWER.LZH");
    copyFixture("JAPAN.LZH", "ARC/JAPAN.LZH");
    copyFixture("TOOLS.LZH", "ARC/my.tools.lzh");   // an archive by its last extension
    writeFile("DOC/README.TXT", "r");
    for (const std::string spec : {"*.*", "*.TXT", "OUTER/*.*", "/*.TXT"}) {
        SCOPED_TRACE(spec);
        std::filesystem::remove(cDir + "/TMP/ZEK.DAT");
        search({"/SNW", "C:\\", spec});
        Entries written = storedEntries();
        EXPECT_GE(written.size(), spec == "*.*" ? 15u : 3u);
        if (spec.find('/') != std::string::npos) {
            // With an archive part the disk search also records an archive
            // that matches itself; its plain line is read back as a name to
            // open, which records nothing.
            std::erase_if(written, [](const auto& e) { return e.second.find('>') == std::string::npos; });
        }
        if (spec == "/*.TXT") {
            EXPECT_NE(std::find(written.begin(), written.end(),
                                std::pair<std::string, std::string>{"C:\\ARC", "my.tools.lzh >READ.TXT"}),
                      written.end());
        }
        search({"/RN", "C:\\TMP\\ZEK.DAT", spec});
        Entries read = storedEntries();
        ASSERT_EQ(read.size(), written.size());
        for (size_t i = 0; i < read.size(); i++) {
            EXPECT_EQ(read[i].first, written[i].first);
            EXPECT_EQ(read[i].second, written[i].second);
        }
    }
}

// /SW keeps its catalogue in the work area, and /R without ZEKD reads it.
TEST_F(ResultFileTest, ReadWithoutZekdFindsTheCatalogueJustWritten)
{
    writeFile("DOC/README.TXT", "");
    writeFile("DOC/SUB/READ.ME", "");
    EXPECT_EQ(search({"/R", "READ*.*"}, ""), 1);   // no catalogue yet: the usage screen
    EXPECT_TRUE(headlessScreenIs("banner/usage"));
    EXPECT_EQ(search({"/SW", "C:\\DOC", "READ*.*"}), 1);
    const Entries written = storedEntries();
    ASSERT_EQ(written.size(), 2u);
    unsetenv("ZEKD");
    EXPECT_EQ(search({"/R", "READ*.*"}), 1);
    EXPECT_EQ(storedEntries(), written);
    EXPECT_STREQ(getenv("ZEKD"), "C:\\TMP\\ZEK.DAT");
}

TEST_F(ResultFileTest, TwoRunsAppendAndBothAreRead)
{
    makeTree();
    search({"/W", "C:\\DOC", "*.TXT"});
    search({"/W", "C:\\DOC", "*.TXT"});
    std::string file = readFile("TMP/ZEK.DAT");
    EXPECT_EQ(file, "C:\\DOC\r\nNOTES.TXT    \r\nREADME.TXT   \r\nC:\\DOC\r\nNOTES.TXT    \r\nREADME.TXT   \r\n");

    search({"/R", "C:\\TMP\\ZEK.DAT", "*.TXT"});
    Entries got = storedEntries();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], got[2]);
    EXPECT_EQ(got[1], got[3]);
}

// The kinds of line against the options and the archive mask.
TEST_F(ResultFileTest, LineKindsAgainstOptionsAndArchiveMask)
{
    const std::string plain = "README.TXT   ";
    const std::string member = "TOOLS.LZH    >DOC.TXT";
    const std::string nested = "TOOLS.LZH    >SUB.LZH      >FILE.TXT";
    const std::string other = "OTHER.LZH    >DOC.TXT";
    const std::string archive = "TOOLS.LZH    ";
    const std::string catalogue =
        "C:\\ARC\r\n" + plain + "\r\n" + member + "\r\n" + nested + "\r\n" + other + "\r\n" + archive + "\r\n";
    struct Case {
        std::string options, spec;
        std::vector<std::string> expected;
    } cases[] = {
        {"/R", "*.TXT", {plain}},
        {"/RL", "*.TXT", {plain, member, other}},
        {"/RN", "*.TXT", {plain, member, nested, other}},
        {"/R", "TOOLS/*.TXT", {member}},      // the archive part switches L on
        {"/RN", "TOOLS/*.TXT", {member, nested}},
        {"/RL", "TOOLS/*.*", {member}},       // the archive's own line records nothing
        {"/RL", "/*.TXT", {member, other}},
        {"/RL", "*.LZH", {archive}},
        {"/RN", "FILE.TXT", {nested}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options + " " + c.spec);
        searchCatalogue(catalogue, c.options, c.spec);
        Entries got = storedEntries();
        std::vector<std::string> texts;
        for (auto& e : got) {
            EXPECT_EQ(e.first, "C:\\ARC");
            texts.push_back(e.second);
        }
        EXPECT_EQ(texts, c.expected);
    }
}

TEST_F(ResultFileTest, LineEndsCaseAndCtrlZ)
{
    struct Case {
        std::string name, content;
        Entries expected;
    } cases[] = {
        {"last line without a line end", "C:\\A\r\nONE.TXT      \r\nTWO.TXT      ",
         {{"C:\\A", "ONE.TXT      "}, {"C:\\A", "TWO.TXT      "}}},
        {"bare line feeds", "C:\\A\nONE.TXT      \nC:\\B\nTWO.TXT      \n",
         {{"C:\\A", "ONE.TXT      "}, {"C:\\B", "TWO.TXT      "}}},
        // Lower case matches, and stays as written (but the drive letter): a
        // command on the entry finds the host's file by that name.
        {"lower case", "c:\\arc\r\nreadme.txt   \r\ntools.lzh    >doc.txt\r\n",
         {{"C:\\arc", "readme.txt   "}, {"C:\\arc", "tools.lzh    >doc.txt"}}},
        {"Ctrl-Z ends the file", "C:\\A\r\nONE.TXT      \r\n\x1aTWO.TXT      \r\n", {{"C:\\A", "ONE.TXT      "}}},
        {"empty lines", "C:\\A\r\n\r\n\r\nONE.TXT      \r\n\r\n", {{"C:\\A", "ONE.TXT      "}}},
        {"double-byte characters in long lines",
         "c:\\lower\\dir\r\nabcdefghij\x83zkl.txt\r\n\x83" "abcdefghijklmn.txt >x\x83zy.txt\r\n",
         {{"C:\\lower\\dir", cp932ToUtf8("abcdefghij\x83zkl.txt")},
          {"C:\\lower\\dir", cp932ToUtf8("\x83" "abcdefghijklmn.txt>x\x83zy.txt")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        searchCatalogue(c.content, "/RL", "*.TXT");
        EXPECT_EQ(storedEntries(), c.expected);
    }
}

TEST_F(ResultFileTest, FileNotBeginningWithADirectoryLineEndsWithExitOne)
{
    for (const std::string content : {"README.TXT   \r\nC:\\A\r\n", "", "C:\r\nX.TXT\r\n", "\r\nC:\\A\r\n"}) {
        SCOPED_TRACE(content);
        EXPECT_EQ(searchCatalogue(content, "/R", "*.TXT", START), 1);
        EXPECT_EQ(resultStore.entryCount, 0u);
        EXPECT_EQ(headlessCursorShape(), 2);
    }
}

TEST_F(ResultFileTest, MoreThan2000MatchesShowTheNoticeWaitAndStopReading)
{
    std::string content = "C:\\MANY\r\n";
    for (int i = 1; i <= 2100; i++) {
        char name[16];
        snprintf(name, sizeof name, "F%04d.TXT    ", i);
        content += std::string(name) + "\r\n";
    }
    // Without a key for the wait the run stops there: the screen shows the notice
    // right after match 2000.
    EXPECT_NONFATAL_FAILURE(searchCatalogue(content, "/R", "*.TXT", START), "waited for a key");
    std::string shown = screen();
    EXPECT_NE(shown.find(" 2000:F2000.TXT"), std::string::npos) << shown;
    EXPECT_NE(shown.find("以降のファイルは選択画面に表示されません"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("2001:"), std::string::npos) << shown;

    // With the key, reading stops and the selection offers the first 2000.
    searchCatalogue(content, "/R", "*.TXT", START + "x" + LEAVE);
    Entries got = storedEntries();
    ASSERT_EQ(got.size(), 2000u);
    EXPECT_EQ(got.back().second, "F2000.TXT    ");
    EXPECT_EQ(resultStore.limitCount, 2000u);
}

TEST_F(ResultFileTest, EscAnsweredWithEscStopsReading)
{
    std::string content = "C:\\MANY\r\n";
    for (int i = 1; i <= 200; i++) {
        char name[16];
        snprintf(name, sizeof name, "F%04d.TXT    ", i);
        content += std::string(name) + "\r\n";
    }
    writeFile("CAT/ZEK.DAT", content);
    // Esc arrives during the reading and is answered with Esc.
    headlessKeys(START + "\x1b" + LEAVE);
    headlessTypeAheadOnceShown("\x1b", "   20:F0020.TXT");
    run({"/R", "C:\\CAT\\ZEK.DAT", "*.TXT"});
    EXPECT_EQ(storedEntries().size(), 20u) << screen();
}

TEST_F(ResultFileTest, LongNamesAndNamesWithBlanksRoundTrip)
{
    const std::vector<std::string> names = {"a b.txt", "a long file name.txt", "very_long_name_document_2024.txt",
                                            "x,y.txt", "日本語のファイル.txt", "twelve45.txt"};
    for (auto& n : names) writeFile("LONG NAMES/" + n, "x");
    search({"/W", "C:\\LONG NAMES", "*.TXT"});
    Entries written = storedEntries();
    ASSERT_EQ(written.size(), names.size());
    std::string file = cp932ToUtf8(readFile("TMP/ZEK.DAT"));
    for (auto& n : names) {
        SCOPED_TRACE(n);
        EXPECT_NE(file.find("\r\n" + pad13(n) + "\r\n"), std::string::npos) << file;
    }

    search({"/R", "C:\\TMP\\ZEK.DAT", "*.TXT"});
    Entries read = storedEntries();
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); i++) {
        EXPECT_EQ(read[i].first, written[i].first);
        EXPECT_EQ(read[i].second, written[i].second);
    }
}

TEST_F(ResultFileTest, LongMemberChainsTakenApartAsWritten)
{
    // Components of more than 12 bytes stand whole, without filling blanks.
    const std::string line1 = "A VERY LONG ARCHIVE.LZH>INNER ARCHIVE NAME.LZH>A MEMBER NAME.TXT";
    const std::string line2 = "SHORT.LZH    >LONGER_THAN_12.LZH>SUB.LZH      >X.TXT";
    searchCatalogue("C:\\A\r\n" + line1 + "\r\n" + line2 + "\r\n", "/RN", "*.TXT");
    EXPECT_EQ(storedEntries(), (Entries{{"C:\\A", line1}, {"C:\\A", line2}}));
}

TEST_F(ResultFileTest, ForeignLinesTooLongAreSkippedAndNothingOverflows)
{
    std::string huge(20000, 'A');
    std::string longDir = "C:\\" + std::string(5000, 'D');    // fits a line, not a directory
    std::string longWord = std::string(5000, 'W') + ".TXT";
    const std::string longMember = "ARC.LZH      >" + std::string(8191 - 14 - 4, 'M') + ".TXT";
    std::string content = "C:\\A\r\nONE.TXT      \r\n" + huge + ".TXT\r\n" + longWord + "\r\nTWO.TXT      \r\n" +
                          "C:" + huge + "\r\nLOST.TXT     \r\n" + longDir + "\r\nLOST2.TXT    \r\n" +
                          "C:\\B\r\nTHREE.TXT    \r\n" + longMember + "\r\n" + longMember + "M\r\n";
    searchCatalogue(content, "/RL", "*.TXT");
    Entries got = storedEntries();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], (std::pair<std::string, std::string>{"C:\\A", "ONE.TXT      "}));
    EXPECT_EQ(got[1], (std::pair<std::string, std::string>{"C:\\A", "TWO.TXT      "}));
    EXPECT_EQ(got[2], (std::pair<std::string, std::string>{"C:\\B", "THREE.TXT    "}));
    // A line of 8191 bytes is still read whole; one more byte and it is skipped.
    EXPECT_EQ(got[3].second, longMember);
}

// The result file: as named, in the current directory, along PATH, through ZEKD.
TEST_F(ResultFileTest, ResultFileFoundAsNamedAlongPathAndThroughZekd)
{
    const std::string catalogue = "C:\\A\r\nONE.TXT      \r\n";
    writeFile("CAT/MY.DAT", catalogue);
    writeFile("HERE/HERE.DAT", catalogue);
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";

    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string zekd, path, cwd;
        int found;   // 1 when the catalogue is searched
    } cases[] = {
        {"full path", {"/R", "C:\\CAT\\MY.DAT", "*.TXT"}, "", "", "", 1},
        {"lower case, slashes", {"/r", "c:/cat/my.dat", "*.txt"}, "", "", "", 1},
        {"current directory", {"/R", "HERE.DAT", "*.TXT"}, "", "", "HERE", 1},
        {"along PATH", {"/R", "MY.DAT", "*.TXT"}, "", cDir + "/CAT", "", 1},
        {"not found", {"/R", "NONE.DAT", "*.TXT"}, "C:\\CAT\\MY.DAT", "", "", 0},
        {"ZEKD", {"/R", "*.TXT"}, "C:\\CAT\\MY.DAT", "", "", 1},
        {"ZEKD along PATH", {"/R", "*.TXT"}, "MY.DAT", cDir + "/CAT", "", 1},
        {"ZEKD unset", {"/R", "*.TXT"}, "", "", "", 0},
        {"ZEKD names nothing", {"/R", "*.TXT"}, "C:\\CAT\\NONE.DAT", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.zekd.empty())
            unsetenv("ZEKD");
        else
            setenv("ZEKD", c.zekd.c_str(), 1);
        setenv("PATH", (c.path.empty() ? savedPath : c.path + ":" + savedPath).c_str(), 1);
        headlessStart(25, 3);
        headlessKeys(START + LEAVE);
        int code = run(c.args, c.cwd.empty() ? "" : cDir + "/" + c.cwd);
        if (c.found) {
            EXPECT_EQ(storedEntries(), (Entries{{"C:\\A", "ONE.TXT      "}}));
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(resultStore.entryCount, 0u);
        }
    }
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("ZEKD");
}

// A catalogue entry names the file as the disk had it, so a command run on it
// from /R reaches the same file as one run after the disk search.
TEST_F(ResultFileTest, ACommandOnACatalogueEntryFindsTheFileByItsOwnName)
{
    writeFile("doc/Read me.txt", "the text");
    writeFile("ZEK.CFG", "A:cp ZEK-FILENAME copied.txt\r\n");
    search({"/SW", "C:\\doc", "*.TXT"});
    ASSERT_EQ(storedEntries(), (Entries{{"C:\\doc", "Read me.txt  "}}));
    // Start, template A, run the line, a key after the command, leave.
    EXPECT_EQ(search({"/R", "C:\\TMP\\ZEK.DAT", "*.TXT"}, START + "a\r " + LEAVE), 1);
    EXPECT_EQ(storedEntries(), (Entries{{"C:\\doc", "Read me.txt  "}}));
    EXPECT_EQ(readFile("doc/copied.txt"), "the text");
}

}  // namespace
