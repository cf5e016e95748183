// Names from outside (archive members, catalogue lines, disk files) tried as
// an attacker would: none may delete, run or reach anything beside its own
// file, and none may put a control byte on a pipe or standard error.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "lzh_builder.h"
#include "search_testing.h"
#include "tmux.h"

namespace fs = std::filesystem;

namespace {

// 説明書.TXT as raw Shift-JIS bytes (not valid UTF-8).
const std::string RAW_MANUAL = "\x90\xE0\x96\xBE\x8F\x91.TXT";
// ソフト.TXT in Shift-JIS: the second byte of ソ is 0x5C, a backslash.
const std::string SOFUTO = "\x83\x5C\x83\x74\x83\x67.TXT";

std::string archiveOf(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string data;
    for (const auto& m : members) data += level0Member(m.first, m.second);
    return data + std::string(1, '\0');
}

// True when `text` holds a C0 control other than the line feed, DEL, or a C1
// control written as UTF-8 (C2 80 - C2 9F).
bool holdsControl(const std::string& text)
{
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) return true;
    }
    return false;
}

// ------------------------------------------------------------ pipe mode, the real programs

class HostilePipeTest : public SearchTest {
protected:
    Piped zek(const std::string& args, const std::string& env = "") { return runPiped(cDir, args, env, root + "/stderr"); }

    // No work directory is left anywhere on C:.
    bool noWorkDirLeft()
    {
        for (auto it = fs::recursive_directory_iterator(cDir); it != fs::recursive_directory_iterator(); ++it)
            if (it->path().filename() == "$ZEK") return false;
        return true;
    }
};

// A member named D:VICTIM.LZH must not become D's VICTIM.LZH: not for the
// nested search, not for the clean-up after it.
TEST_F(HostilePipeTest, AMemberNamedWithADriveNeverTouchesThatDrive)
{
    std::string inner = archiveOf({{"INNER.TXT", "inner\n"}});
    writeFile("SCRATCH/EVIL.LZH", archiveOf({{"D:VICTIM.LZH", inner}}));
    std::ofstream(dDir + "/VICTIM.LZH", std::ios::binary) << "the user's own archive\n";
    Piped r = zek("/SN 'C:\\SCRATCH' '*.*'", "TMP='C:\\'");
    EXPECT_EQ(readHostFile(dDir + "/VICTIM.LZH"), "the user's own archive\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(noWorkDirLeft());
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{cDir + "/SCRATCH/EVIL.LZH",
                                                      cDir + "/SCRATCH/EVIL.LZH>D_VICTIM.LZH",
                                                      cDir + "/SCRATCH/EVIL.LZH>D_VICTIM.LZH>INNER.TXT"}))
        << r.out;
}

// 書庫 as a raw Shift-JIS directory beside its UTF-8 twin: the walk searches
// each once, as itself, also past an archive it looked into.
TEST_F(HostilePipeTest, TwinDirectoriesAreEachSearchedOnceAsThemselves)
{
    const std::string raw = cDir + "/LIB/\x8F\x91\x8C\xC9", utf8 = cDir + "/LIB/\xE6\x9B\xB8\xE5\xBA\xAB";
    fs::create_directories(raw + "/SUB");
    fs::create_directories(utf8 + "/SUB");
    std::ofstream(raw + "/A.LZH", std::ios::binary) << archiveOf({{"M.TXT", "raw\n"}});
    std::ofstream(raw + "/RAW.TXT") << "raw\n";
    std::ofstream(raw + "/SUB/RAWSUB.TXT") << "raw\n";
    std::ofstream(utf8 + "/UTF8.TXT") << "utf8\n";
    std::ofstream(utf8 + "/SUB/UTF8SUB.TXT") << "utf8\n";
    Piped r = zek("/SL 'C:\\LIB' '*.*'", "TMP='C:\\'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{raw + "/A.LZH", raw + "/A.LZH>M.TXT", raw + "/RAW.TXT",
                                                      raw + "/SUB/RAWSUB.TXT", utf8 + "/UTF8.TXT",
                                                      utf8 + "/SUB/UTF8SUB.TXT"}))
        << r.out;
    EXPECT_TRUE(noWorkDirLeft());
}

// Another archiver may list any name: the core itself leaves out every member
// name that is not a base name, says so, and goes on.
TEST_F(HostilePipeTest, AListingsPathNamesAreLeftOutWithAMessage)
{
    std::string fake = root + "/fakelha";
    std::ofstream(fake) << "#!/bin/sh\n"
                           "[ \"$1\" = l ] || exit 1\n"
                           "printf 'h1\\nh2\\nh3\\nh4\\nh5\\n'\n"
                           "for n in 'D:VICTIM.LZH' '..\\\\UP.LZH' '/etc/X.LZH' '..' 'GOOD.TXT'; do\n"
                           "  printf '  %-12s 1 1 100.0%%\\n' \"$n\"; done\n"
                           "echo ------\n";
    fs::permissions(fake, fs::perms::owner_all);
    writeFile("SCRATCH/EVIL.LZH", "listed by the fake\n");
    std::ofstream(dDir + "/VICTIM.LZH") << "keep\n";
    Piped r = zek("/SN 'C:\\SCRATCH' '*.*'", "TMP='C:\\' ZEK_LHA=" + shellQuote(fake));
    EXPECT_EQ(readHostFile(dDir + "/VICTIM.LZH"), "keep\n");
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{cDir + "/SCRATCH/EVIL.LZH", cDir + "/SCRATCH/EVIL.LZH>GOOD.TXT"}))
        << r.out;
    EXPECT_NE(r.err.find("D:VICTIM.LZH"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/etc/X.LZH"), std::string::npos) << r.err;
    EXPECT_TRUE(noWorkDirLeft());
}

// Entry lines that climb out of their directory line are refused one by one;
// the reading goes on to the good ones.
TEST_F(HostilePipeTest, CatalogueEntriesThatClimbOutAreRefusedAndTheReadingGoesOn)
{
    writeFile("SECRET.TXT", "secret\n");
    writeFile("SUB/GOOD.TXT", "");
    writeFile("CAT.DAT", "C:\\SUB\r\n"
                         "..\\..\\SECRET.TXT\r\n"
                         "..\\SECRET.TXT\r\n"
                         "\\SECRET.TXT\r\n"
                         "/etc/passwd\r\n"
                         "..\r\n"
                         "A.LZH        >..\\..\\..\\SECRET.TXT\r\n"
                         "A.LZH        >D:SECRET.TXT\r\n"
                         "A.LZH        >..          >SECRET.TXT\r\n"
                         "..\\A.LZH     >SECRET.TXT\r\n"
                         "GOOD.TXT     \r\n"
                         "B.LZH        >GOOD.TXT\r\n");
    Piped r = zek("/RL 'C:\\CAT.DAT' '*.*'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{cDir + "/SUB/GOOD.TXT", cDir + "/SUB/B.LZH>GOOD.TXT"}))
        << r.out;
    EXPECT_EQ(r.out.find("SECRET"), std::string::npos);
    EXPECT_NE(r.err.find("..\\..\\SECRET.TXT"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ディレクトリの外を指すため除外しました : C:\\SUB ..\\..\\SECRET.TXT"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("制御文字"), std::string::npos) << r.err;
}

// ESC/OSC from a catalogue line, C1 controls (raw and as UTF-8) and a byte
// without a host form: nothing of it reaches the pipe or standard error as a
// control, and the messages stay in the host charset.
TEST_F(HostilePipeTest, NoControlByteReachesThePipeOrStandardError)
{
    writeFile("CAT.DAT", std::string("C:\\SUB\x1b]0;T\x07\r\n") +
                             "A\x1b[2JB.TXT\r\n"
                             "C\xC2\x9B" "2J.TXT\r\n"
                             "ARC.LZH      >M\x9B" "2J\xC2\x9B\x1b.TXT\r\n"
                             "..\\\x93\xFA\x1b[31m\xFD.TXT\r\n");
    writeFile("SUB/X\xC2\x9B" "1m.TXT", "");   // a real file with a UTF-8 C1 in its name
    writeFile("SUB/\x1b.LZH", "");   // never delivered: it cannot stand in a DOS path
    Piped r = zek("/RL 'C:\\CAT.DAT' '*.*'");
    // A name with a C0 control cannot be a file's: refused like a path.
    EXPECT_EQ(lines(r.out).size(), 2u) << r.out << r.err;
    EXPECT_FALSE(holdsControl(r.out)) << r.out;
    EXPECT_FALSE(holdsControl(r.err)) << r.err;
    EXPECT_EQ(r.out.find('\x9B'), std::string::npos);
    EXPECT_NE(r.err.find("\xE6\x97\xA5"), std::string::npos) << "日 in UTF-8: " << r.err;
    // Each refusal says why: a control byte, not a climb out of the directory.
    std::vector<std::string> said = lines(r.err);
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& l) { return l.find("制御文字を含むため除外しました") == 0; }),
              2)
        << r.err;
    EXPECT_EQ(r.err.find("ディレクトリの外"), std::string::npos) << r.err;

    Piped walk = zek("'C:\\SUB' '*.*'");
    EXPECT_EQ(lines(walk.out).size(), 1u) << walk.out;
    EXPECT_FALSE(holdsControl(walk.out)) << walk.out;
}

// Interactively the same entries are refused: they never reach the store,
// so they can never be chosen; the screen says which were left out.
TEST_F(HostilePipeTest, InteractivelyRefusedEntriesNeverReachTheSelection)
{
    writeFile("SUB/GOOD.TXT", "");
    writeFile("CAT.DAT", "C:\\SUB\r\n"
                         "..\\..\\SECRET.TXT\r\n"
                         "A.LZH        >..\\..\\..\\SECRET.TXT\r\n"
                         "GOOD.TXT     \r\n"
                         "B.LZH        >GOOD.TXT\r\n");
    headlessStart(25, 3);
    headlessKeys("\r" + LEAVE_SELECTION);
    EXPECT_EQ(run({"/RL", "C:\\CAT.DAT", "*.*"}), 1);
    EXPECT_EQ(storedEntries(), (Entries{{"C:\\SUB", "GOOD.TXT     "}, {"C:\\SUB", "B.LZH        >GOOD.TXT"}}));
}

// A name with a trailing blank and a raw Shift-JIS name come out as the very
// entries the directory holds, not as their look-alikes.
TEST_F(HostilePipeTest, EachNameResolvesToItsOwnEntry)
{
    writeFile("ONE/A.TXT", "a\n");
    writeFile("ONE/A.TXT ", "a blank\n");
    writeFile("ONE/" + RAW_MANUAL, "raw\n");
    Piped r = zek("'C:\\ONE' '*.*'");
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{cDir + "/ONE/A.TXT", cDir + "/ONE/A.TXT ",
                                                      cDir + "/ONE/" + RAW_MANUAL}))
        << r.out;
}

// An archive whose name ends in a blank, beside one without it, on another
// drive than the work area: the nested search extracts from the one it lists.
TEST_F(HostilePipeTest, AnArchiveNameWithATrailingBlankIsExtractedFromItself)
{
    writeFile("ARCS/A.LZH", archiveOf({{"PLAIN.TXT", "plain\n"}}));
    writeFile("ARCS/A.LZH ", archiveOf({{"NESTED.LZH", archiveOf({{"DEEP.TXT", "deep\n"}})}}));
    Piped r = zek("/N 'C:\\ARCS' '*.*'", "TMP='D:\\'");
    std::string d = cDir + "/ARCS/";
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{d + "A.LZH", d + "A.LZH>PLAIN.TXT", d + "A.LZH ",
                                                      d + "A.LZH >NESTED.LZH", d + "A.LZH >NESTED.LZH>DEEP.TXT"}))
        << r.out << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
}

// A raw Shift-JIS name beside its UTF-8 twin: the search gives each its own
// line and looks into each archive itself, not twice into the twin.
TEST_F(HostilePipeTest, ARawShiftJisNameIsNeverTakenForItsUtf8Twin)
{
    const std::string rawArc = "\x8F\x91\x8C\xC9.LZH", utf8Arc = "\xE6\x9B\xB8\xE5\xBA\xAB.LZH";   // 書庫.LZH
    const std::string utf8Manual = "\xE8\xAA\xAC\xE6\x98\x8E\xE6\x9B\xB8.TXT";                     // 説明書.TXT
    writeFile("TWIN/" + rawArc, archiveOf({{"RAW.TXT", "raw\n"}}));
    writeFile("TWIN/" + utf8Arc, archiveOf({{"UTF8.TXT", "utf8\n"}}));
    writeFile("TWIN/" + RAW_MANUAL, "raw\n");
    writeFile("TWIN/" + utf8Manual, "utf8\n");
    Piped r = zek("/L 'C:\\TWIN' '*.*'");
    std::string d = cDir + "/TWIN/";
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{d + rawArc, d + rawArc + ">RAW.TXT", d + utf8Arc,
                                                      d + utf8Arc + ">UTF8.TXT", d + RAW_MANUAL, d + utf8Manual}))
        << r.out << r.err;
}

// ------------------------------------------------------------ commands, in-process

class HostileCommandTest : public CommandTest {
protected:
    bool pwned()
    {
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
            if (it->path().filename().string().find("PWNED") == 0) return true;
        return false;
    }
};

// Outside quotes the name is one quoted word; inside the template's quotes a
// name with shell characters runs nothing (and says why), while a plain name
// goes in as it always did.
TEST_F(HostileCommandTest, NoNameChangesTheCommandWhateverTheTemplatesQuoting)
{
    startCore();
    struct Shape {
        std::string templ;
        bool quoted;
    } shapes[] = {
        {"A:sh -c 'ls -l ZEK-FILENAME'", true},
        {"B:ls -l \"ZEK-FILENAME\"", true},
        {"C:sh -c \"cat ZEK-FILENAME\"", true},
        {"D:awk '{print}' ZEK-FILENAME", false},
        {"E:ls -l ZEK-FILENAME", false},
    };
    const std::string names[] = {"$(touch PWNED).TXT", "a;touch${IFS}PWNED;.TXT", "`touch PWNED1`.TXT",
                                 "x'$(touch PWNED2)'.TXT"};
    for (const std::string& name : names) {
        writeFile("DOC/" + name, "text\n");
        for (const Shape& shape : shapes) {
            for (int level : {1, 2}) {
                SCOPED_TRACE(name + " | " + shape.templ + " | level " + std::to_string(level));
                std::remove(shellLog.c_str());
                setenv("ZEK_TEST_FAKE_LHA", "1", 1);
                writeFile("DOC/ARC.LZH", "arc\n");
                std::string entry = level == 1 ? entryOf({name}) : entryOf({"ARC.LZH", name});
                ASSERT_TRUE(runOn(entry, "C:\\DOC", level, shape.templ, shape.quoted ? "" : "\r"));
                EXPECT_FALSE(pwned());
                if (shape.quoted) {
                    EXPECT_TRUE(shellLines().empty());
                    EXPECT_TRUE(screenHas("$ZEK_FILE")) << screen();
                } else {
                    EXPECT_EQ(shellLines().size(), 1u);
                }
                EXPECT_FALSE(exists("TMP/$ZEK")) << "the work directory is gone";
            }
        }
    }
}

TEST_F(HostileCommandTest, PlainNamesInsideQuotesGiveTheLineTheyAlwaysGave)
{
    startCore();
    writeFile("DOC/README.TXT", "read me\n");
    writeFile("DOC/MY NOTES.TXT", "notes\n");
    writeFile("DOC/-rf", "dash\n");
    writeFile("DOC/" + cp932ToHost(SOFUTO), "soft\n");
    struct Case {
        std::string name, templ, line;
    } cases[] = {
        {"README.TXT", "A:cat \"ZEK-FILENAME\" x", "  cat \"README.TXT  \" x"},
        {"README.TXT", "A:sh -c 'cat ZEK-FILENAME'", "  sh -c 'cat README.TXT  '"},
        {"README.TXT", "A:cat ZEK-FILENAME", "  cat README.TXT"},
        {"MY NOTES.TXT", "A:sh -c 'cat \"ZEK-FILENAME\"'", "  sh -c 'cat \"MY NOTES.TXT\"'"},
        {"MY NOTES.TXT", "A:cat ZEK-FILENAME", "  cat 'MY NOTES.TXT'"},
        {"-rf", "A:sh -c 'cat ZEK-FILENAME'", "  sh -c 'cat ./-rf       '"},
        // ソフト.TXT: its Shift-JIS trail byte 0x5C is no backslash in UTF-8.
        {SOFUTO, "A:sh -c 'cat ZEK-FILENAME'", "  sh -c 'cat " + SOFUTO + "  '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ + " on " + c.name);
        std::remove(shellLog.c_str());
        ASSERT_TRUE(runOn(entryOf({c.name}), "C:\\DOC", 1, c.templ));
        ASSERT_EQ(shellLines().size(), 1u);
        EXPECT_EQ(rtrim(shellLines()[0]), rtrim(cp932ToHost(c.line)));
    }
}

// The same name stored as raw Shift-JIS bytes is spelled with a backslash on
// the host: it cannot stand inside the template's quotes.
TEST_F(HostileCommandTest, ARawShiftJisNameWithShellBytesIsRefusedInsideQuotes)
{
    startCore();
    writeFile("DOC/" + SOFUTO, "soft\n");
    ASSERT_TRUE(runOn(entryOf({SOFUTO}), "C:\\DOC", 1, "A:sh -c 'cat ZEK-FILENAME'", ""));
    EXPECT_TRUE(shellLines().empty());
    EXPECT_TRUE(screenHas("$ZEK_FILE")) << screen();
    ASSERT_TRUE(runOn(entryOf({SOFUTO}), "C:\\DOC", 1, "A:cat ZEK-FILENAME"));
    EXPECT_TRUE(screenHas("soft")) << screen();
}

// Every command gets the chosen file's host path in ZEK_FILE, for a file on
// disk and for an extracted member alike; the program's own environment does
// not keep it.
TEST_F(HostileCommandTest, EveryCommandGetsTheChosenFilesHostPathInZekFile)
{
    startCore();
    setenv("ZEK_TEST_FAKE_LHA", "1", 1);
    writeFile("DOC/READ.TXT", "read\n");
    writeFile("DOC/ARC.LZH", "arc\n");
    std::string out = root + "/zekfile";
    std::string templ = "A:printf %s \"$ZEK_FILE\" >" + out;
    ASSERT_TRUE(runOn(entryOf({"READ.TXT"}), "C:\\DOC", 1, templ));
    EXPECT_EQ(readHostFile(out), cDir + "/DOC/READ.TXT");
    // The extracted copy, wherever the work directory lies on the host.
    ASSERT_TRUE(runOn(entryOf({"ARC.LZH", "MEMBER.TXT"}), "C:\\DOC", 2, "A:cat \"$ZEK_FILE\" >" + out));
    EXPECT_EQ(readHostFile(out), "MEMBER.TXT from ARC.LZH\n");
    ASSERT_TRUE(runOn(entryOf({RAW_MANUAL}), "C:\\DOC", 1, templ)) << "a missing file still gets its path";
    EXPECT_EQ(getenv("ZEK_FILE"), nullptr);
}

// A raw Shift-JIS file name reaches the command as its own bytes.
TEST_F(HostileCommandTest, ARawShiftJisNameReachesTheCommandAsItsOwnBytes)
{
    startCore();
    std::ofstream(cDir + "/DOC_" + RAW_MANUAL);   // unrelated, so DOC holds only the raw one
    fs::create_directories(cDir + "/DOC");
    std::ofstream(cDir + "/DOC/" + RAW_MANUAL, std::ios::binary) << "the manual's text\n";
    ASSERT_TRUE(runOn(entryOf({RAW_MANUAL}), "C:\\DOC", 1, "A:cat ZEK-FILENAME"));
    EXPECT_TRUE(screenHas("the manual's text")) << screen();
    EXPECT_FALSE(screenHas("No such file")) << screen();
}

// The selection screen, after a real search: a name with a trailing blank
// beside the name without it, and a raw Shift-JIS name beside its UTF-8 twin,
// look alike in the list (the filling hides the blank, the spellings give one
// Shift-JIS text). Template A on each entry in turn must reach that very file,
// on disk and as the archive its member is extracted from: on the work area's
// drive, through the copy a long path takes, and on another drive.
class OneNameOneFileTest : public HostileCommandTest {
protected:
    std::string seen;

    void SetUp() override
    {
        HostileCommandTest::SetUp();
        seen = root + "/seen";
        // The name on the line and ZEK_FILE both name the file.
        std::string cfg = "A:cat ZEK-FILENAME \"$ZEK_FILE\" >>" + seen + "\r\n";
        for (char c = 'B'; c <= 'Z'; c++) cfg += std::string(1, c) + ":\r\n";
        writeFile("ZEK.CFG", cfg);
    }

    // Searches `dosDir` and runs template A on each of `entries` results.
    void runOnEach(const std::vector<std::string>& args, int entries)
    {
        std::string keys = " ";   // start the search
        for (int i = 0; i < entries; i++) keys += std::string(i ? " " : "") + "a\r ";   // next entry, A, Enter, the pause
        headlessKeys(keys + "\x1b\r\x1b");
        EXPECT_EQ(run(args), 1);
        EXPECT_EQ(headlessKeysLeft(), 0) << screen();
    }
};

const std::string RAW_LIBRARY = "\x8F\x91\x8C\xC9.LZH";                       // 書庫.LZH, raw Shift-JIS
const std::string UTF8_LIBRARY = "\xE6\x9B\xB8\xE5\xBA\xAB.LZH";            // the same in UTF-8
const std::string UTF8_MANUAL = "\xE8\xAA\xAC\xE6\x98\x8E\xE6\x9B\xB8.TXT";  // 説明書.TXT in UTF-8

TEST_F(OneNameOneFileTest, ACommandOnAFileReachesThatVeryFile)
{
    writeFile("NAMES/A.TXT", "plain\n");
    writeFile("NAMES/A.TXT ", "blank\n");
    writeFile("NAMES/" + RAW_MANUAL, "raw\n");
    writeFile("NAMES/" + UTF8_MANUAL, "utf8\n");
    runOnEach({"C:\\NAMES", "*.*"}, 4);
    EXPECT_EQ(readHostFile(seen), "plain\nplain\nblank\nblank\nraw\nraw\nutf8\nutf8\n");
    std::vector<std::string> lines = shellLines();
    ASSERT_EQ(lines.size(), 4u);
    auto named = [](const std::string& line, const std::string& name) {
        return line.compare(0, 9 + name.size(), "  cat '" + name + "' ") == 0;
    };
    EXPECT_TRUE(named(lines[1], "A.TXT ")) << lines[1];
    EXPECT_TRUE(named(lines[2], RAW_MANUAL)) << "the raw name's own bytes: " << lines[2];
    EXPECT_TRUE(named(lines[3], UTF8_MANUAL)) << lines[3];
}

TEST_F(OneNameOneFileTest, AMemberIsExtractedFromThatVeryArchive)
{
    struct Place {
        std::string dos, host;
    } places[] = {
        {"C:\\ARCS", cDir + "/ARCS"},
        {"C:\\ARCHIVES_KEPT_UNDER_A_LONG_NAME", cDir + "/ARCHIVES_KEPT_UNDER_A_LONG_NAME"},
        {"D:\\ARCS", dDir + "/ARCS"},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.dos);
        fs::create_directories(place.host);
        for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
                 {"A.LZH", "plain\n"}, {"A.LZH ", "blank\n"}, {RAW_LIBRARY, "raw\n"}, {UTF8_LIBRARY, "utf8\n"}})
            std::ofstream(place.host + "/" + name, std::ios::binary) << archiveOf({{"M.TXT", text}});
        std::remove(seen.c_str());
        runOnEach({"/L", place.dos, "M.TXT"}, 4);
        EXPECT_EQ(readHostFile(seen), "plain\nplain\nblank\nblank\nraw\nraw\nutf8\nutf8\n");
        EXPECT_FALSE(exists("TMP/$ZEK"));
        fs::remove_all(place.host);
    }
}

// Twin directories (書庫 as raw Shift-JIS bytes and in UTF-8): each is walked
// once, and a command on each entry runs in that very directory, on the file
// itself or on the member extracted from the archive there.
TEST_F(OneNameOneFileTest, ACommandReachesTheVeryDirectoryOfItsEntry)
{
    const std::string raw = cDir + "/LIB/\x8F\x91\x8C\xC9", utf8 = cDir + "/LIB/\xE6\x9B\xB8\xE5\xBA\xAB";
    fs::create_directories(raw + "/" + RAW_LIBRARY);   // the parts below are twins too
    fs::create_directories(utf8 + "/" + RAW_LIBRARY);
    std::ofstream(raw + "/RAW.TXT") << "raw\n";
    std::ofstream(utf8 + "/UTF8.TXT") << "utf8\n";
    std::ofstream(raw + "/" + RAW_LIBRARY + "/A.LZH", std::ios::binary) << archiveOf({{"M.TXT", "raw member\n"}});
    std::ofstream(utf8 + "/" + RAW_LIBRARY + "/A.LZH", std::ios::binary) << archiveOf({{"M.TXT", "utf8 member\n"}});
    runOnEach({"/S", "C:\\LIB", "*.TXT"}, 2);
    EXPECT_EQ(readHostFile(seen), "raw\nraw\nutf8\nutf8\n") << screen();
    std::remove(seen.c_str());
    runOnEach({"/SL", "C:\\LIB", "M.TXT"}, 2);
    EXPECT_EQ(readHostFile(seen), "raw member\nraw member\nutf8 member\nutf8 member\n") << screen();
    EXPECT_FALSE(exists("TMP/$ZEK"));
}

// Leaving at the final prompt enters the very directory of the entry chosen.
TEST_F(OneNameOneFileTest, LeavingEntersTheVeryDirectoryOfTheEntry)
{
    const std::string raw = cDir + "/LIB/\x8F\x91\x8C\xC9", utf8 = cDir + "/LIB/\xE6\x9B\xB8\xE5\xBA\xAB";
    fs::create_directories(raw);
    fs::create_directories(utf8);
    std::ofstream(raw + "/RAW.TXT") << "raw\n";
    std::ofstream(utf8 + "/UTF8.TXT") << "utf8\n";
    const std::string cdFile = root + "/cd";
    setenv("ZEK_CD_FILE", cdFile.c_str(), 1);
    for (int chosen : {0, 1}) {
        SCOPED_TRACE(chosen);
        headlessKeys(std::string(" ") + (chosen ? " " : "") + "\x1b\rx");   // start, the entry, leave, change
        EXPECT_EQ(run({"/S", "C:\\LIB", "*.TXT"}), 0);
        EXPECT_EQ(headlessKeysLeft(), 0) << screen();
        std::string written = readHostFile(cdFile);
        while (!written.empty() && written.back() == '\n') written.pop_back();
        EXPECT_EQ(written, chosen ? utf8 : raw);
    }
    unsetenv("ZEK_CD_FILE");
}

// Inside the template's quotes the check looks at the very file chosen: the
// raw spelling of ソフト.TXT holds a backslash and is refused, its UTF-8 twin
// goes in.
TEST_F(OneNameOneFileTest, TheQuotedPlaceholderIsJudgedByTheChosenFilesOwnSpelling)
{
    std::string cfg = "A:sh -c 'cat ZEK-FILENAME' >>" + seen + "\r\n";
    for (char c = 'B'; c <= 'Z'; c++) cfg += std::string(1, c) + ":\r\n";
    writeFile("ZEK.CFG", cfg);
    writeFile("SOFT/" + SOFUTO, "raw\n");
    writeFile("SOFT/" + cp932ToHost(SOFUTO), "utf8\n");
    headlessKeys(std::string(" ") + "a "   // start; A on the raw name: refused, a key
                 + " a\r "                // the twin: A, Enter, the pause
                 + "\x1b\r\x1b");
    EXPECT_EQ(run({"C:\\SOFT", "*.*"}), 1);
    EXPECT_EQ(headlessKeysLeft(), 0) << screen();
    EXPECT_EQ(readHostFile(seen), "utf8\n");
    ASSERT_EQ(shellLines().size(), 1u);
    EXPECT_EQ(rtrim(shellLines()[0]), "  sh -c 'cat " + cp932ToHost(SOFUTO) + "  ' >>" + seen);
}

// A catalogue entry says nothing of the spelling: a raw Shift-JIS name alone
// in its directory is still found under its bytes, as it always was.
TEST_F(OneNameOneFileTest, ACatalogueEntryStillFindsARawNameAlone)
{
    writeFile("RAW/" + RAW_MANUAL, "raw\n");
    writeFile("CAT.DAT", "C:\\RAW\r\n" + RAW_MANUAL + "   \r\n");
    runOnEach({"/R", "C:\\CAT.DAT", "*.*"}, 1);
    EXPECT_EQ(readHostFile(seen), "raw\nraw\n") << screen();
}

// Entries from a catalogue whose names climb out (or name a drive) run
// nothing and extract nothing; the files they point at stay.
TEST_F(HostileCommandTest, EntriesThatReachOutRunAndExtractNothing)
{
    startCore();
    setenv("ZEK_TEST_FAKE_LHA", "1", 1);
    writeFile("SECRET.TXT", "secret\n");
    writeFile("DOC/ARC.LZH", "arc\n");
    std::ofstream(dDir + "/VICTIM.TXT") << "victim\n";
    struct Case {
        std::vector<std::string> entry;
        int level;
    } cases[] = {
        {{"..\\SECRET.TXT"}, 1},
        {{"\\SECRET.TXT"}, 1},
        {{"/etc/passwd"}, 1},
        {{".."}, 1},
        {{"ARC.LZH", "D:VICTIM.TXT"}, 2},
        {{"ARC.LZH", "..\\..\\SECRET.TXT"}, 2},
        {{"ARC.LZH", "..", "SECRET.TXT"}, 3},
        {{"..\\DOC\\ARC.LZH", "X.TXT"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.back());
        ASSERT_TRUE(runOn(entryOf(c.entry), "C:\\DOC", c.level, "A:rm -f ZEK-FILENAME", ""));
        EXPECT_TRUE(shellLines().empty());
        EXPECT_TRUE(lhaCalls().empty());
    }
    EXPECT_EQ(readFile("SECRET.TXT"), "secret\n");
    EXPECT_EQ(readHostFile(dDir + "/VICTIM.TXT"), "victim\n");
}

// A member whose data is damaged: the archiver's CRC message and the failure
// are on screen, and the command never sees the half-written file.
TEST_F(HostileCommandTest, ADamagedMemberShowsTheArchiversMessageAndRunsNothing)
{
    startCore();
    std::string archive = level0Member("DOC.TXT", "the document\n") + std::string(1, '\0');
    archive[archive.size() - 3] ^= 0x20;   // a data byte: the CRC no longer matches
    writeFile("BIN/BAD.LZH", archive);
    ASSERT_TRUE(runOn(entryOf({"BAD.LZH", "DOC.TXT"}), "C:\\BIN", 2, "A:touch RAN"));
    EXPECT_TRUE(shellLines().empty());
    EXPECT_FALSE(exists("TMP/RAN"));
    EXPECT_TRUE(screenHas("CRC error")) << screen();
    EXPECT_TRUE(screenHas("BAD.LZH -> DOC.TXT")) << screen();
    EXPECT_FALSE(exists("TMP/$ZEK"));
}

}  // namespace
