// Searching inside archives: members recorded with their archive chain, nested
// archives extracted level by level, the work area left as it was found.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "platform/host/host.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// One key, used up before the search. Runs expected to find nothing are mostly given this alone,
// since they never reach the selection list.
const std::string START = "\r";
// ESC ends the list's key loop through askToQuit, Enter confirms it, and the second ESC answers
// the question that leave() asks about changing directory.
const std::string LEAVE = "\x1b\r\x1b";

// Drops the directories but keeps the recording order, so comparing the whole vector also checks
// the order in which matches were stored.
std::vector<std::string> storedTexts()
{
    std::vector<std::string> out;
    for (auto& e : storedEntries()) out.push_back(e.second);
    return out;
}

// Runs the whole program on emulated drives with scripted keys. Archives are either fixtures read
// by the real archiver or, after useFakeArchiver(), plain files whose contents do not matter
// because the listings come from root/fake. A test prepares files and listings first, calls
// search(), then looks at the stored entries, the screen, the log and the work area.
class ArchiveSearchTest : public ZekTest {
protected:
    std::string fakeDir;   // listings, failures and the call log of the fake archiver

    // Returns the program's exit code. The tests below rely on 1 after leaving the selection
    // screen, 2 when nothing was found and 3 when the work directory could not be made or removed.
    int search(const std::vector<std::string>& args, const std::string& keys = START + LEAVE)
    {
        headlessStart(25, 3);   // a fresh key script for every run
        headlessKeys(keys);
        return run(args);
    }

    // What the program left in the work area (names under C:\TMP).
    std::vector<std::string> workArea()
    {
        // The iterator throws when TMP does not exist, so an empty result means that the directory
        // is there and holds nothing, not even an empty $ZEK.
        std::vector<std::string> names;
        for (auto& e : fs::recursive_directory_iterator(cDir + "/TMP")) names.push_back(e.path().string());
        return names;
    }

    // A stand-in archiver: "l" prints FAKE/<archive base name>.list, "e" logs its
    // arguments, notes whether the archive exists, writes the member and fails
    // when FAKE/<member>.fail exists (leaving a stray file when .junk does).
    void useFakeArchiver()
    {
        fakeDir = root + "/fake";
        fs::create_directories(fakeDir);
        std::string script = root + "/fake-lha";
        // The member is written before the .fail check, so a failing extraction leaves a file
        // behind that the program has to remove. An archive without a .list file prints nothing
        // and still exits 0, which reads as an archive with no members. Only "e" logs the full
        // archive path; "l" logs the base name.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "d='" + fakeDir + "'\n"
                                 "case \"$1\" in\n"
                                 "l) b=$(basename \"$2\"); echo \"l $b\" >> \"$d/log\"\n"
                                 "   [ -f \"$d/$b.list\" ] && cat \"$d/$b.list\"; exit 0 ;;\n"
                                 "e) echo \"e $2 $3 $4\" >> \"$d/log\"\n"
                                 "   [ -f \"$3\" ] && echo \"exists $(basename \"$3\")\" >> \"$d/log\"\n"
                                 "   printf x > \"./$4\"\n"
                                 "   [ -f \"$d/$4.junk\" ] && printf x > ./LEFTOVER\n"
                                 "   [ -f \"$d/$4.fail\" ] && exit 2\n"
                                 "   exit 0 ;;\n"
                                 "esac\n"
                                 "exit 1\n";
        // The temporary stream above is closed at the end of its statement, so the script is
        // complete on disk by now. It must be executable before ZEK_LHA names it.
        chmod(script.c_str(), 0755);
        setenv("ZEK_LHA", script.c_str(), 1);
    }
    // A listing as the archiver writes it: five heading lines, the member lines
    // and the closing rule.
    void fakeListing(const std::string& archive, const std::vector<std::string>& members, bool closing = true)
    {
        std::string text = " heading 1\n heading 2\n heading 3\n heading 4\n---------- ---------\n";
        // Pads the name to 13 columns after two blanks: A.TXT gets 8 blanks, a name of 13 or more
        // bytes gets one so that it still ends at a blank.
        for (auto& m : members) text += "  " + m + std::string(m.size() < 13 ? 13 - m.size() : 1, ' ') + "   1234  100.0%\n";
        if (closing) text += "---------- ---------\n total        2\n";
        fakeRaw(archive, text);
    }
    void fakeRaw(const std::string& archive, const std::string& text)
    {
        // Binary mode keeps the bytes exactly as given, which the cases that count bytes in a line
        // depend on. The file is keyed by base name, so archives of the same name in different
        // directories share one listing.
        std::ofstream(fakeDir + "/" + archive + ".list", std::ios::binary) << text;
    }
    // Only the file's existence counts. The member stays in its archive's listing and can still be
    // recorded; just its extraction exits with 2.
    void fakeFails(const std::string& member) { std::ofstream(fakeDir + "/" + member + ".fail") << ""; }
    // The script appends, so the log grows over all searches of one test. When the archiver was
    // never called there is no log file, and the result is an empty string.
    std::string fakeLog() { return readHostFile(fakeDir + "/log"); }
};

// ------------------------------------------------------------ real archives

TEST_F(ArchiveSearchTest, TypicalRoadFindsAFileAndAnArchiveMember)
{
    writeFile("DOC/README.TXT", "readme");
    copyFixture("TOOLS.LZH", "BIN/TOOLS.LZH");
    // Without a '/' in the specification the archive mask is "*.*" and the pattern becomes READ*
    // plus TXT. The '*' also matches nothing at all, so READ.TXT passes as well as README.TXT,
    // while TOOLS.LZH fails on its extension.
    search({"/SLW", "C:\\", "READ*.TXT"});
    // Disk names and archive names in a chain are padded to 13 columns, as in "README.TXT" plus 3
    // blanks; a member at the end of a chain is not padded.
    EXPECT_EQ(storedEntries(), (Entries{{"C:\\BIN", "TOOLS.LZH    >READ.TXT"}, {"C:\\DOC", "README.TXT   "}}));
    EXPECT_EQ(readFile("TMP/ZEK.DAT"), "C:\\BIN\r\nTOOLS.LZH    >READ.TXT\r\nC:\\DOC\r\nREADME.TXT   \r\n");
    // The catalogue and its index; no work directory is left.
    EXPECT_EQ(workArea(), (std::vector<std::string>{cDir + "/TMP/ZEK.DAT", cDir + "/TMP/ZEK.IDX"}));
}

TEST_F(ArchiveSearchTest, NestedMembersWithNOnlyAndSameNamesOnTwoLevels)
{
    copyFixture("OUTER.LZH", "ARC/OUTER.LZH");
    struct Case {
        std::string options, spec;
        std::vector<std::string> expected;
    } cases[] = {
        {"/L", "*.TXT", {"OUTER.LZH    >README.TXT"}},
        {"/N", "*.TXT", {"OUTER.LZH    >INNER.LZH    >DEEP.LZH     >README.TXT", "OUTER.LZH    >README.TXT"}},
        {"/L", "FILE.DOC", {}},
        {"/N", "FILE.DOC", {"OUTER.LZH    >INNER.LZH    >FILE.DOC"}},
        {"/L", "*.LZH", {"OUTER.LZH    ", "OUTER.LZH    >INNER.LZH"}},
        {"/N", "*.LZH", {"OUTER.LZH    ", "OUTER.LZH    >INNER.LZH", "OUTER.LZH    >INNER.LZH    >DEEP.LZH"}},
        {"/N", "OUTER/*.TXT", {"OUTER.LZH    >INNER.LZH    >DEEP.LZH     >README.TXT", "OUTER.LZH    >README.TXT"}},
        {"/N", "OTHER/*.TXT", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options + " " + c.spec);
        search({c.options, "C:\\ARC", c.spec});
        // A nested archive is searched as soon as its name is read, so its matches come before the
        // later members of the outer archive.
        EXPECT_EQ(storedTexts(), c.expected);
        EXPECT_TRUE(workArea().empty());
    }
}

// The archives of one directory share their levels' work directories, which
// go before the walk enters a subdirectory: archives of every nesting depth,
// side by side and one below the other, find what they hold.
TEST_F(ArchiveSearchTest, ArchivesOfOneDirectoryAndItsSubdirectoriesShareNoLeftovers)
{
    const std::string deep = "INNER.LZH    >DEEP.LZH     >README.TXT";
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;   // fixture, where
        Entries expected;
    } cases[] = {
        {{{"OUTER.LZH", "A/OUTER.LZH"}, {"LOWER.LZH", "A/LOWER.LZH"}, {"OUTER.LZH", "A/TWO.LZH"}},
         {{"C:\\A", "LOWER.LZH    >Readme.Txt"},
          {"C:\\A", "LOWER.LZH    >inner.lzh    >low.txt"},
          {"C:\\A", "OUTER.LZH    >" + deep},
          {"C:\\A", "OUTER.LZH    >README.TXT"},
          {"C:\\A", "TWO.LZH      >" + deep},
          {"C:\\A", "TWO.LZH      >README.TXT"}}},
        {{{"OUTER.LZH", "A/OUTER.LZH"}, {"OUTER.LZH", "A/B/OUTER.LZH"}, {"TOOLS.LZH", "A/B/C/TOOLS.LZH"},
          {"OUTER.LZH", "A/B/C/OUTER.LZH"}, {"OUTER.LZH", "D/OUTER.LZH"}},
         {{"C:\\A", "OUTER.LZH    >" + deep},
          {"C:\\A", "OUTER.LZH    >README.TXT"},
          {"C:\\A\\B", "OUTER.LZH    >" + deep},
          {"C:\\A\\B", "OUTER.LZH    >README.TXT"},
          {"C:\\A\\B\\C", "OUTER.LZH    >" + deep},
          {"C:\\A\\B\\C", "OUTER.LZH    >README.TXT"},
          {"C:\\A\\B\\C", "TOOLS.LZH    >DOC.TXT"},
          {"C:\\A\\B\\C", "TOOLS.LZH    >MANUAL.TXT"},
          {"C:\\A\\B\\C", "TOOLS.LZH    >NOTES.TXT"},
          {"C:\\A\\B\\C", "TOOLS.LZH    >READ.TXT"},
          {"C:\\D", "OUTER.LZH    >" + deep},
          {"C:\\D", "OUTER.LZH    >README.TXT"}}},
    };
    for (const Case& c : cases) {
        fs::remove_all(cDir + "/A");
        fs::remove_all(cDir + "/D");
        for (auto& f : c.files) copyFixture(f.first, f.second);
        search({"/SN", "C:\\", "*.TXT"});
        Entries got = storedEntries();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(workArea().empty());
    }
}

TEST_F(ArchiveSearchTest, LowerCaseMemberArchiveIsOpenedLikeAnUpperCaseOne)
{
    copyFixture("LOWER.LZH", "LOWER.LZH");
    search({"/N", "C:\\", "*.*"});
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"LOWER.LZH    ", "LOWER.LZH    >inner.lzh",
                                                       "LOWER.LZH    >inner.lzh    >low.txt", "LOWER.LZH    >Readme.Txt"}));
    // With L alone it is recorded, not opened.
    search({"/L", "C:\\", "*.*"});
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"LOWER.LZH    ", "LOWER.LZH    >inner.lzh", "LOWER.LZH    >Readme.Txt"}));
    EXPECT_TRUE(workArea().empty());
}

TEST_F(ArchiveSearchTest, MemberNamesAsListed)
{
    copyFixture("JAPAN.LZH", "A/JAPAN.LZH");
    copyFixture("SUBDIR.LZH", "A/SUBDIR.LZH");
    copyFixture("LONGNAME.LZH", "A/LONGNAME.LZH");
    copyFixture("EMPTY.LZH", "A/EMPTY.LZH");
    search({"/L", "C:\\A", "*.TXT"});
    std::vector<std::string> texts = storedTexts();
    auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(has("JAPAN.LZH    >日本語.TXT"));
    EXPECT_TRUE(has("JAPAN.LZH    >ソフト.TXT"));
    EXPECT_TRUE(has("SUBDIR.LZH   >TOP.TXT"));
    EXPECT_TRUE(has("SUBDIR.LZH   >SUB\\IN_SUB.TXT"));   // its folder kept, its name tested
    EXPECT_TRUE(has("LONGNAME.LZH >LONGMEMBERNAME.TXT")) << testing::PrintToString(texts);
    // A long name is never cut.
    EXPECT_TRUE(has("LONGNAME.LZH >VERY_LONG_MEMBER_NAME_THAT_DOES_NOT_FIT_INTO_ONE_LISTING_LINE_OF_SEVENTY_NINE_BYTES.TXT"));
    EXPECT_TRUE(has("LONGNAME.LZH >SHORT.TXT"));
    EXPECT_TRUE(workArea().empty());
}

// The archive whose member INNER.LZH is damaged inside OUTER.LZH.
std::string damagedOuter()
{
    std::string bytes = readHostFile(std::string(ZEK_FIXTURES) + "/OUTER.LZH");
    // Level-2 header: its size at offset 0, the packed size at offset 7.
    size_t header = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
    size_t packed = 0;
    // The size is stored low byte first, so the loop starts at the highest byte, offset 10: bytes
    // 34 12 00 00 give 0x1234.
    for (int i = 3; i >= 0; i--) packed = packed << 8 | static_cast<unsigned char>(bytes[7 + i]);
    // Changes one byte in the middle of the first member's packed data; XOR with a nonzero value
    // cannot leave it as it was. With a header of 50 bytes and 100 packed, that is offset 100. The
    // headers stay intact, so the archive still lists INNER.LZH and only extracting it fails. This
    // needs INNER.LZH to be the first member of the fixture.
    bytes[header + packed / 2] = static_cast<char>(bytes[header + packed / 2] ^ 0x55);
    return bytes;
}

// A damaged inner archive is reported in the running list and passed over:
// everything after it is found, and the selection screen offers it all.
// Leaving gives its usual code; a search that finds nothing ends with 2.
TEST_F(ArchiveSearchTest, DamagedInnerArchiveIsReportedAndTheSearchGoesOn)
{
    writeFile("ARC/OUTER.LZH", damagedOuter());
    writeFile("ARC/Z.TXT", "after the archive");
    EXPECT_EQ(search({"/N", "C:\\ARC", "*.*"}), 1);
    // INNER.LZH itself is stored because its name comes from the outer listing; only what lies
    // inside it is missing.
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"OUTER.LZH    ", "OUTER.LZH    >INNER.LZH",
                                                       "OUTER.LZH    >README.TXT", "Z.TXT        "}));
    // Between good nested archives, before and after it: all of theirs found.
    copyFixture("OUTER.LZH", "ARC/A.LZH");
    copyFixture("OUTER.LZH", "ARC/Y.LZH");
    EXPECT_EQ(search({"/N", "C:\\ARC", "README.TXT"}), 1);
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{
                                 "A.LZH        >INNER.LZH    >DEEP.LZH     >README.TXT", "A.LZH        >README.TXT",
                                 "OUTER.LZH    >README.TXT",
                                 "Y.LZH        >INNER.LZH    >DEEP.LZH     >README.TXT", "Y.LZH        >README.TXT"}));
    EXPECT_TRUE(workArea().empty());

    // With no match the selection list is not drawn over the running list, so the report can still
    // be read from the screen.
    EXPECT_EQ(search({"/N", "C:\\ARC", "NOTHING.*"}, START), 2);
    std::string shown = screen();
    EXPECT_NE(shown.find("解凍できませんでした : C:\\ARC\\OUTER.LZH -> INNER.LZH"), std::string::npos) << shown;
    // This word belongs to the message about a work directory in trouble, so its absence shows
    // that a damaged member is not treated as that kind of failure.
    EXPECT_EQ(shown.find("テンポラリ"), std::string::npos) << shown;
    // In the running list, below the status screen's rule.
    EXPECT_GT(shown.find("解凍できませんでした"), shown.rfind("=====")) << shown;
    EXPECT_TRUE(workArea().empty());
}

TEST_F(ArchiveSearchTest, ArchiveOnDWhileTheWorkAreaIsOnC)
{
    fs::create_directories(dDir + "/FAR/AWAY");
    fs::copy_file(std::string(ZEK_FIXTURES) + "/OUTER.LZH", dDir + "/FAR/AWAY/OUTER.LZH");
    // checkFile changes to the work area's drive for an archive and back to curDir afterwards. The
    // stored directory must remain the one on D:, also for members found two levels down.
    search({"/SN", "D:\\", "*.TXT"});
    EXPECT_EQ(storedEntries(), (Entries{{"D:\\FAR\\AWAY", "OUTER.LZH    >INNER.LZH    >DEEP.LZH     >README.TXT"},
                                 {"D:\\FAR\\AWAY", "OUTER.LZH    >README.TXT"}}));
    EXPECT_TRUE(workArea().empty());
}

TEST_F(ArchiveSearchTest, LongPathIsSearchedThroughTheCopy)
{
    const std::string dir(40, 'P');
    copyFixture("OUTER.LZH", dir + "/OUTER.LZH");
    search({"/SN", "C:\\", "*.TXT"});
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"OUTER.LZH    >INNER.LZH    >DEEP.LZH     >README.TXT",
                                                       "OUTER.LZH    >README.TXT"}));
    EXPECT_TRUE(workArea().empty());
}

// ------------------------------------------------------------ listing layout

TEST_F(ArchiveSearchTest, ListingLayoutCases)
{
    useFakeArchiver();
    const std::string head = "h1\nh2\nh3\nh4\nh5\n";
    struct Case {
        std::string name, listing;
        std::vector<std::string> members;
    } cases[] = {
        {"sixth line begins with '-'", head + "--------\n  A.TXT     1 2 3 4 5\n", {}},
        {"ordinary members", head + "  A.TXT        12  100%\n  B.TXT        12  100%\n-----\n", {"A.TXT", "B.TXT"}},
        {"tenth byte is the line end", head + "  A.TXT        12  100%\n123456789\n  B.TXT       12\n", {"A.TXT"}},
        {"no closing line", head + "  A.TXT        12  100%\n  B.TXT        12  100%", {"A.TXT", "B.TXT"}},
        {"a long name is not cut", head + "  A_VERY_LONG_MEMBER.TXT 12\n-\n", {"A_VERY_LONG_MEMBER.TXT"}},
        {"the name ends at a blank", head + "  MY FILE.TXT   12\n-\n", {}},
        // A member in folders is listed by its whole path, past 79 bytes.
        {"a line is read whole",
         head + "  C.TXT" + std::string(79 - 7, ' ') + "  D.TXT 1 2 3 4 5\n-\n", {"C.TXT"}},
        {"a path past 79 bytes is one member", head + "  " + std::string(90, 'F') + "\\E.TXT 1 2\n-\n",
         {std::string(90, 'F') + "\\E.TXT"}},
        {"blank lines are no members", head + "\n  A.TXT        12  100%\n\n-\n", {"A.TXT"}},
        {"too short for a heading", "h1\nh2\n", {}},
        {"lower case is matched as upper", head + "  read.txt     12  100%\n-\n", {"read.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("ARC/A.LZH", "not read by the fake");
        fakeRaw("A.LZH", c.listing);
        search({"/L", "C:\\ARC", "*.TXT"});
        std::vector<std::string> expected;
        for (auto& m : c.members) expected.push_back("A.LZH        >" + m);
        EXPECT_EQ(storedTexts(), expected);
        EXPECT_TRUE(workArea().empty());
    }
}

TEST_F(ArchiveSearchTest, DiskArchiveAndMemberNamesIgnoreCase)
{
    useFakeArchiver();
    writeFile("ARC/outer.lzh", "x");
    fakeListing("outer.lzh", {"inner.lzh", "INNER.LZH", "Small.Zip", "A.TXT"});
    fakeListing("inner.lzh", {"C.TXT"});
    fakeListing("INNER.LZH", {"B.TXT"});
    fakeListing("Small.Zip", {"D.TXT"});
    search({"/N", "C:\\ARC", "*.*"});
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"outer.lzh    ", "outer.lzh    >inner.lzh", "outer.lzh    >inner.lzh    >C.TXT",
                                                       "outer.lzh    >INNER.LZH", "outer.lzh    >INNER.LZH    >B.TXT",
                                                       "outer.lzh    >Small.Zip", "outer.lzh    >Small.Zip    >D.TXT",
                                                       "outer.lzh    >A.TXT"}));
    // Each member was extracted and listed under its own spelling.
    EXPECT_NE(fakeLog().find("l inner.lzh"), std::string::npos) << fakeLog();
    EXPECT_NE(fakeLog().find("l INNER.LZH"), std::string::npos) << fakeLog();
    EXPECT_TRUE(workArea().empty());
}

// --------------------------------------------------------- archive argument

TEST_F(ArchiveSearchTest, ArchiveOfFortyBytesByPathOfFortyOneThroughACopy)
{
    useFakeArchiver();
    // C:\ + directory + \A.LZH: 3 + 31 + 6 = 40 bytes; one more byte for the second.
    const std::string dir40(31, 'F'), dir41(32, 'G');
    writeFile(dir40 + "/A.LZH", "forty");
    writeFile(dir41 + "/A.LZH", "forty-one");
    fakeListing("A.LZH", {"INNER.LZH"});
    fakeListing("INNER.LZH", {"X.TXT"});
    search({"/SN", "C:\\", "X.TXT"});
    // Only A.LZH.list exists, so the longer path is also listed under the archive's own name;
    // $zek.lzh serves the extraction.
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"A.LZH        >INNER.LZH    >X.TXT",
                                                       "A.LZH        >INNER.LZH    >X.TXT"}));
    std::string log = fakeLog();
    // The "exists" line directly after the call shows that the path could be resolved from the
    // directory the archiver was running in.
    EXPECT_NE(log.find("e -a0n2 " + cDir + "/" + dir40 + "/A.LZH INNER.LZH\nexists A.LZH\n"), std::string::npos) << log;
    EXPECT_NE(log.find("/$ZEK/$zek.lzh INNER.LZH\nexists $zek.lzh\n"), std::string::npos) << log;
    // The "e" lines carry the full path, so this shows that no extraction used the path of 41
    // bytes.
    EXPECT_EQ(log.find(dir41), std::string::npos) << log;
    EXPECT_TRUE(workArea().empty());
}

TEST_F(ArchiveSearchTest, ArchiveOnAnotherDriveIsNamedRelativeToItsDirectory)
{
    useFakeArchiver();
    // However long its path, an archive on D: is not copied.
    const std::string dir = "D/" + std::string(50, 'L');
    fs::create_directories(dDir + "/" + dir);
    std::ofstream(dDir + "/" + dir + "/FAR.LZH") << "far";
    fakeListing("FAR.LZH", {"INNER.LZH"});
    fakeListing("INNER.LZH", {"X.TXT"});
    search({"/SN", "D:\\", "X.TXT"});
    // D:\D\, 50 bytes and \FAR.LZH make 63 bytes, far over the limit that applies on C:, yet the
    // log below must not mention a copy.
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"FAR.LZH      >INNER.LZH    >X.TXT"}));
    EXPECT_EQ(storedEntries()[0].first, "D:\\D\\" + std::string(50, 'L'));
    std::string log = fakeLog();
    EXPECT_NE(log.find("e -a0n2 " + dDir + "/" + dir + "/FAR.LZH INNER.LZH\nexists FAR.LZH\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("$zek.lzh"), std::string::npos) << log;
    EXPECT_TRUE(workArea().empty());
}

// ----------------------------------------------------------------- failures

TEST_F(ArchiveSearchTest, FailedExtractionsAreReportedEachTimeAndTheLoopGoesOn)
{
    useFakeArchiver();
    writeFile("A.LZH", "x");
    // The two failing members stand between good ones, so members after the first and after the
    // second failure are both put to the test.
    fakeListing("A.LZH", {"FIRST.TXT", "BAD.LZH", "AFTER.TXT", "WORSE.LZH", "GOOD.LZH", "LAST.TXT"});
    fakeListing("GOOD.LZH", {"IN.TXT"});
    fakeFails("BAD.LZH");
    fakeFails("WORSE.LZH");
    // Every member after a failure is still searched, nested ones too.
    EXPECT_EQ(search({"/N", "C:\\", "*.TXT"}), 1);
    // BAD.LZH and WORSE.LZH are absent because *.TXT does not match them, not because their
    // extraction failed.
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"A.LZH        >FIRST.TXT", "A.LZH        >AFTER.TXT",
                                                       "A.LZH        >GOOD.LZH     >IN.TXT",
                                                       "A.LZH        >LAST.TXT"}));
    std::string log = fakeLog();
    EXPECT_NE(log.find("e -a0n2 " + cDir + "/A.LZH GOOD.LZH"), std::string::npos) << log;
    EXPECT_NE(log.find("l GOOD.LZH"), std::string::npos) << log;
    EXPECT_TRUE(workArea().empty());

    int code = search({"/N", "C:\\", "NOTHING.*"}, START);
    EXPECT_EQ(code, 2);
    std::string shown = screen();
    EXPECT_NE(shown.find("解凍できませんでした : C:\\A.LZH -> BAD.LZH"), std::string::npos) << shown;
    EXPECT_NE(shown.find("解凍できませんでした : C:\\A.LZH -> WORSE.LZH"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("テンポラリ"), std::string::npos) << shown;
}

TEST_F(ArchiveSearchTest, WorkDirectoryThatCannotBeRemovedReplacesTheExtractionFailure)
{
    useFakeArchiver();
    writeFile("A.LZH", "x");
    fakeListing("A.LZH", {"BAD.LZH"});
    fakeFails("BAD.LZH");
    std::ofstream(fakeDir + "/BAD.LZH.junk") << "";
    EXPECT_EQ(search({"/N", "C:\\", "*.TXT"}, START), 3);
    std::string shown = screen();
    EXPECT_NE(shown.find("解凍できませんでした : C:\\A.LZH -> BAD.LZH"), std::string::npos) << shown;
    EXPECT_NE(shown.find("ファイル・ディレクトリの作成・削除で異常終了しました。"), std::string::npos) << shown;
    EXPECT_NE(shown.find("テンポラリを確認してください。"), std::string::npos) << shown;
    // The message names the directory as the host has it.
    EXPECT_NE(shown.find("作業ディレクトリ：" + cDir + "/TMP/$ZEK"), std::string::npos) << shown;
    EXPECT_TRUE(exists("TMP/$ZEK/LEFTOVER"));
    // The directory kept for the next archive is no way round it: the run
    // ends with the archive that left something, the next is not opened.
    fs::remove_all(fakeDir);
    fs::remove_all(cDir + "/TMP/$ZEK");
    useFakeArchiver();
    writeFile("B.LZH", "x");
    fakeListing("A.LZH", {"BAD.LZH"});
    fakeListing("B.LZH", {"GOOD.LZH"});
    std::ofstream(fakeDir + "/BAD.LZH.junk") << "";
    EXPECT_EQ(search({"/N", "C:\\", "*.TXT"}, START), 3);
    std::string log = fakeLog();
    size_t bad = log.find("e -a0n2 " + cDir + "/A.LZH BAD.LZH");
    ASSERT_NE(bad, std::string::npos) << log;
    EXPECT_EQ(log.find("B.LZH", bad), std::string::npos) << log;
}

// A listing needs no work directory: the one left behind stops the search
// when a member must be extracted into it.
TEST_F(ArchiveSearchTest, WorkDirectoryLeftBehindStopsTheSearch)
{
    useFakeArchiver();
    writeFile("A.LZH", "x");
    writeFile("B.TXT", "x");
    fakeListing("A.LZH", {"M.TXT", "IN.LZH"});
    makeDir("TMP/$ZEK");
    EXPECT_EQ(search({"/N", "C:\\", "*.*"}, START), 3);
    std::string shown = screen();
    EXPECT_NE(shown.find("ファイル・ディレクトリの作成・削除で異常終了しました。"), std::string::npos) << shown;
    EXPECT_NE(shown.find("テンポラリを確認してください。"), std::string::npos) << shown;
    // Nothing after the failure.
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"A.LZH        ", "A.LZH        >M.TXT", "A.LZH        >IN.LZH"}));
    EXPECT_TRUE(exists("TMP/$ZEK"));   // not ours to remove
    EXPECT_EQ(fakeLog(), "l A.LZH\n");   // nothing extracted
}

}  // namespace
