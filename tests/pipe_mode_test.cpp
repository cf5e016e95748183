// Pipe mode: the real binary with its standard output not a terminal prints
// one host path per match, asks nothing and reports failures on standard
// error with the program's exit codes.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "search_testing.h"
#include "tmux.h"

namespace fs = std::filesystem;

namespace {

// ソフト.TXT in Shift-JIS, as an old disk holds it: not valid UTF-8.
const std::string RAW_SJIS_NAME = "\x83\x5C\x83\x74\x83\x67.TXT";

class PipeModeTest : public SearchTest {
protected:
    // Runs the binary from C:\ with standard output into a pipe (or, with
    // `toFile`, a file) and standard error into a file; the environment is the
    // test's (drives, TMP, the archiver).
    Piped zek(const std::string& args, bool toFile = false, const std::string& env = "")
    {
        std::string errFile = root + "/stderr", outFile = root + "/stdout";
        std::string line = "cd " + shellQuote(cDir) + " && " + env + " " + shellQuote(ZEK_BINARY) + " " +
                           args + " </dev/null 2>" + shellQuote(errFile);
        Piped r;
        if (toFile) {
            r.code = runShell(line + " >" + shellQuote(outFile));
            r.out = readHostFile(outFile);
        } else {
            r.code = runShell(line, &r.out);
        }
        r.err = readHostFile(errFile);
        return r;
    }

    bool workAreaClean()
    {
        for (auto& e : fs::directory_iterator(cDir + "/TMP"))
            if (e.path().filename() != "ZEK.DAT") return false;
        return true;
    }

    void archiveTree()
    {
        copyFixture("TOOLS.LZH", "A/TOOLS.LZH");
        copyFixture("OUTER.LZH", "A/SUB/OUTER.LZH");
        copyFixture("JAPAN.LZH", "A/SUB/JAPAN.LZH");
        writeFile("A/READ.TXT", "");
        writeFile("A/SUB/low.txt", "");
        writeFile("A/SUB/OTHER.DAT", "");
    }
};

TEST_F(PipeModeTest, PlainMatchesAreHostPaths)
{
    writeFile("D/READ.TXT", "");
    writeFile("D/OTHER.DAT", "");
    writeFile("D/日本.TXT", "");
    writeFile("D/" + RAW_SJIS_NAME, "");
    writeFile("D/SUB/read2.txt", "");
    writeFile("D/SUB/DEEP/Mixed.Txt", "");
    for (bool toFile : {false, true}) {
        Piped r = zek("/S 'C:\\D' '*.TXT'", toFile);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
        std::vector<std::string> got = lines(r.out);
        EXPECT_EQ(sorted(got), sorted({cDir + "/D/READ.TXT", cDir + "/D/日本.TXT", cDir + "/D/" + RAW_SJIS_NAME,
                                       cDir + "/D/SUB/read2.txt", cDir + "/D/SUB/DEEP/Mixed.Txt"}))
            << r.out;
        // A directory's files come before its subdirectories.
        ASSERT_EQ(got.size(), 5u);
        EXPECT_EQ(got[3], cDir + "/D/SUB/read2.txt");
        EXPECT_EQ(got[4], cDir + "/D/SUB/DEEP/Mixed.Txt");
    }
    // Drive D: and the drive root, several paths, and no subdirectories without S.
    fs::create_directories(dDir + "/X");
    std::ofstream(dDir + "/TOP.TXT") << "";
    std::ofstream(dDir + "/X/IN.TXT") << "";
    Piped r = zek("'D:\\,C:\\D\\SUB' '*.TXT'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{dDir + "/TOP.TXT", cDir + "/D/SUB/read2.txt"}));
}

TEST_F(PipeModeTest, ArchiveMembersFollowTheArchiveAfterArrows)
{
    archiveTree();
    Piped r = zek("/SN 'C:\\A' '*.TXT'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    std::string a = cDir + "/A/";
    EXPECT_EQ(sorted(lines(r.out)),
              sorted({a + "READ.TXT", a + "TOOLS.LZH>READ.TXT", a + "TOOLS.LZH>DOC.TXT", a + "TOOLS.LZH>MANUAL.TXT",
                      a + "TOOLS.LZH>NOTES.TXT", a + "SUB/low.txt", a + "SUB/OUTER.LZH>README.TXT",
                      a + "SUB/OUTER.LZH>INNER.LZH>DEEP.LZH>README.TXT", a + "SUB/JAPAN.LZH>日本語.TXT",
                      a + "SUB/JAPAN.LZH>ソフト.TXT", a + "SUB/JAPAN.LZH>ASCII.TXT"}))
        << r.out;
    EXPECT_TRUE(workAreaClean());

    // The archives themselves, each level of the nesting.
    r = zek("/SN 'C:\\A\\SUB' 'OUTER,INNER,DEEP.LZH'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{a + "SUB/OUTER.LZH", a + "SUB/OUTER.LZH>INNER.LZH",
                                                      a + "SUB/OUTER.LZH>INNER.LZH>DEEP.LZH"}))
        << r.out;
    // L alone does not open the nested archive.
    r = zek("/SL 'C:\\A\\SUB' '*.LZH'");
    EXPECT_EQ(sorted(lines(r.out)),
              sorted({a + "SUB/OUTER.LZH", a + "SUB/OUTER.LZH>INNER.LZH", a + "SUB/JAPAN.LZH"}));
}

// W writes the catalogue the interactive program writes for the same search,
// and appends; R reads it back and prints what the search printed, with the
// host's spelling of the names.
TEST_F(PipeModeTest, WriteAndReadTheCatalogue)
{
    archiveTree();
    headlessKeys("\r" + LEAVE_SELECTION);
    int code = run({"/SNW", "C:\\A", "*.TXT"});
    EXPECT_EQ(code, leftSelectionCode());
    std::string interactive = resultFileText();
    ASSERT_NE(interactive, "");
    fs::remove(cDir + "/TMP/ZEK.DAT");

    Piped searched = zek("/SNW 'C:\\A' '*.TXT'");
    EXPECT_EQ(searched.code, 0);
    EXPECT_EQ(resultFileText(), interactive);
    EXPECT_EQ(lines(searched.out).size(), 11u);

    Piped read = zek("/RN 'C:\\TMP\\ZEK.DAT' '*.TXT'");
    EXPECT_EQ(read.code, 0);
    EXPECT_EQ(read.err, "");
    EXPECT_EQ(read.out, searched.out);
    read = zek("/RN 'C:\\TMP\\ZEK.DAT' 'OUTER/README.TXT'");
    EXPECT_EQ(lines(read.out), (std::vector<std::string>{cDir + "/A/SUB/OUTER.LZH>INNER.LZH>DEEP.LZH>README.TXT",
                                                         cDir + "/A/SUB/OUTER.LZH>README.TXT"}))
        << read.out;

    EXPECT_EQ(zek("/SNW 'C:\\A' '*.TXT'").code, 0);
    EXPECT_EQ(resultFileText(), interactive + interactive);
}

// A catalogue line whose directory is gone, or on a drive that is not mapped,
// still gives a path: the host spelling as far as it exists, the rest converted.
TEST_F(PipeModeTest, ReadingACatalogueOfDisksThatAreNotHere)
{
    writeFile("CAT.DAT", "C:\\GONE\\日本\r\nREAD.TXT     \r\nQ:\\DOS\r\nREAD.TXT     \r\nQ:\\\r\nREAD.TXT     \r\n");
    ASSERT_EQ(runShell("iconv -f UTF-8 -t CP932 " + shellQuote(cDir + "/CAT.DAT") + " > " +
                       shellQuote(cDir + "/SJIS.DAT")),
              0);
    Piped r = zek("/R 'C:\\SJIS.DAT' '*.TXT'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{cDir + "/GONE/日本/READ.TXT", "Q:/DOS/READ.TXT", "Q:/READ.TXT"}))
        << r.out;
}

// A catalogue's names take the host's spelling however often their
// directory is asked about (answered from one listing once it is asked
// often): exact names, names the host spells in another case, names that
// are gone, a raw Shift-JIS name, in an order unlike the host's.
TEST_F(PipeModeTest, CatalogueNamesTakeTheHostSpellingInBigDirectories)
{
    std::string cat = "C:\\BIG\r\n";
    std::vector<std::string> expected;
    for (int i = 59; i >= 0; i--) {
        char name[16];
        snprintf(name, sizeof name, "F%02d.TXT", i);
        std::string host = name;
        if (i % 7 == 3) host = "f" + host.substr(1, 2) + ".txt";   // spelled in small letters on the host
        if (i % 11 != 5) writeFile("BIG/" + host, "");              // else gone
        cat += std::string(name) + "       \r\n";
        expected.push_back(cDir + "/BIG/" + (i % 11 != 5 ? host : std::string(name)));
    }
    writeFile("BIG/" + RAW_SJIS_NAME, "");
    cat += RAW_SJIS_NAME + "   \r\n";
    expected.push_back(cDir + "/BIG/" + RAW_SJIS_NAME);
    cat += "C:\\GONE\\DEEP\r\nF01.TXT      \r\n";
    expected.push_back(cDir + "/GONE/DEEP/F01.TXT");
    writeFile("CAT.DAT", cat);
    Piped r = zek("/R 'C:\\CAT.DAT' '*.*'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(lines(r.out), expected) << r.out;
}

// A catalogue that a walk wrote: the names of a directory unchanged since
// the walk began are taken as written once the first of them is found so,
// and every other answers as the host spells it now: a directory changed
// since (a name spelt anew), the drive mapped to another tree whose names
// differ in case.
TEST_F(PipeModeTest, ACataloguesNamesAnswerAsTheHostSpellsThemNow)
{
    auto make = [](const std::string& top, bool small) {
        for (const char* dir : {"KEEP", "RESPELT"}) {
            fs::create_directories(top + "/" + dir);
            for (int i = 0; i < 30; i++) {
                char name[16];
                snprintf(name, sizeof name, small ? "f%02d.txt" : "F%02d.TXT", i);
                std::ofstream(top + "/" + dir + "/" + name);
            }
        }
    };
    auto expect = [](const std::string& top, bool small, const std::string& respelt) {
        std::string out;
        for (const char* dir : {"KEEP", "RESPELT"})
            for (int i = 0; i < 30; i++) {
                char name[16];
                snprintf(name, sizeof name, small ? "f%02d.txt" : "F%02d.TXT", i);
                bool other = std::string(dir) == "RESPELT" && name == respelt;
                out += top + "/" + dir + "/" + (other ? "f07.txt" : name) + "\n";
            }
        return out;
    };
    std::string other = root + "/other";
    make(dDir, false);
    make(other, true);
    // Made a while before the walk, as a collection is (the times of change
    // follow a coarse clock).
    usleep(1200 * 1000);
    Piped w = zek("/SW 'D:\\' '*.*'");
    ASSERT_EQ(w.code, 0);
    ASSERT_EQ(w.out, expect(dDir, false, ""));
    EXPECT_EQ(zek("/R 'C:\\TMP\\ZEK.DAT' '*.*'").out, w.out);
    fs::rename(dDir + "/RESPELT/F07.TXT", dDir + "/RESPELT/f07.txt");
    EXPECT_EQ(zek("/R 'C:\\TMP\\ZEK.DAT' '*.*'").out, expect(dDir, false, "F07.TXT"));
    std::string drives = "ZEK_DRIVES=" + shellQuote("C=" + cDir + ";D=" + other);
    EXPECT_EQ(zek("/R 'C:\\TMP\\ZEK.DAT' '*.*'", false, drives).out, expect(other, true, ""));
}

// Directories and names the disk no longer holds are printed as the
// catalogue spells them, however often they are asked about (a missing name
// is remembered, and so is everything under a missing directory); those it
// holds take the host's spelling, as before and after them.
TEST_F(PipeModeTest, WhatTheDiskNoLongerHoldsIsPrintedAsWritten)
{
    writeFile("Sub/Here.txt", "");
    std::string c, expected;
    for (int i = 0; i < 12; i++) {
        std::string n = std::to_string(i);
        c += "C:\\GONE\\A" + n + "\\B\r\nF" + n + ".TXT\r\nG.TXT\r\n";
        expected += cDir + "/GONE/A" + n + "/B/F" + n + ".TXT\n" + cDir + "/GONE/A" + n + "/B/G.TXT\n";
        c += "C:\\SUB\r\nHERE.TXT\r\nGONE" + n + ".TXT\r\nGONE.TXT\r\n";
        expected += cDir + "/Sub/Here.txt\n" + cDir + "/Sub/GONE" + n + ".TXT\n" + cDir + "/Sub/GONE.TXT\n";
        c += "C:\\SUB\\GONE\\X" + n + "\r\nH.TXT\r\n";
        expected += cDir + "/Sub/GONE/X" + n + "/H.TXT\n";
    }
    writeFile("CAT.DAT", c);
    Piped r = zek("/R 'C:\\CAT.DAT' '*.*'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, expected);
}

// "." and ".." in a catalogue's directory lines stay on the drive, as a DOS
// path does: the printed path never leaves the drive's host directory.
TEST_F(PipeModeTest, DotDotInACatalogueNeverLeavesTheDrive)
{
    writeFile("SUB/READ.TXT", "");
    writeFile("CAT.DAT", "C:\\..\\..\\ETC\r\nPASSWD       \r\nC:\\SUB\\..\\..\\.\\SUB\r\nREAD.TXT     \r\n"
                         "Q:\\..\\DOS\r\nREAD.TXT     \r\n");
    Piped r = zek("/R 'C:\\CAT.DAT' '*.*'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{cDir + "/ETC/PASSWD", cDir + "/SUB/READ.TXT", "Q:/DOS/READ.TXT"}))
        << r.out;
}

// The store's limits are the selection screen's: every match is printed, and
// no notice or key wait comes, over several paths.
TEST_F(PipeModeTest, MoreMatchesThanTheStoreHoldsAreAllPrinted)
{
    writeFiles("M", numberedNames(2100));
    writeFiles("N", {"LAST.TXT"});
    Piped r = zek("'C:\\M,C:\\N' '*.TXT'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> got = lines(r.out);
    ASSERT_EQ(got.size(), 2101u);
    EXPECT_EQ(std::count(got.begin(), got.end(), cDir + "/M/F2099.TXT"), 1);
    EXPECT_EQ(got.back(), cDir + "/N/LAST.TXT");
}

// The archive whose member INNER.LZH is damaged inside OUTER.LZH.
std::string damagedOuter()
{
    std::string bytes = readHostFile(std::string(ZEK_FIXTURES) + "/OUTER.LZH");
    // Level-2 header: its size at offset 0, the packed size at offset 7.
    size_t header = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
    size_t packed = 0;
    for (int i = 3; i >= 0; i--) packed = packed << 8 | static_cast<unsigned char>(bytes[7 + i]);
    bytes[header + packed / 2] = static_cast<char>(bytes[header + packed / 2] ^ 0x55);
    return bytes;
}

struct FailureCase {
    const char* what;
    std::string args;
    std::string env;
    int code;
    std::vector<std::string> errLines;   // each must be a line of standard error
};

// The way other tools are called: host directories for the path list, also
// in the option word's place and relative to the current directory.
TEST_F(PipeModeTest, HostDirectoriesOnTheCommandLine)
{
    writeFile("srv/pc98/README.first.txt", "");
    writeFile("srv/pc98/doc/READ.ME", "");
    writeFile("srv/pc98/OTHER.DAT", "");
    writeFile("mnt/cd/READ.TXT", "");
    const std::string pc98 = cDir + "/srv/pc98";
    const std::vector<std::string> both = {pc98 + "/README.first.txt", pc98 + "/doc/READ.ME"};
    struct Case {
        std::string args;
        int code;
        std::vector<std::string> out;
        std::string err;
    } cases[] = {
        {"/S " + shellQuote(pc98) + " 'READ*.*'", 0, both, ""},
        {"/S srv/pc98 'READ*.*'", 0, both, ""},
        {shellQuote(pc98) + " 'READ*.*'", 0, {pc98 + "/README.first.txt"}, ""},
        {"/S " + shellQuote(pc98 + "," + cDir + "/mnt/cd") + " 'READ*.*'", 0,
         {pc98 + "/README.first.txt", pc98 + "/doc/READ.ME", cDir + "/mnt/cd/READ.TXT"}, ""},
        {"/S " + shellQuote(cDir + "/srv/none") + " 'READ*.*'", 1, {}, cDir + "/srv/none：存在しません\n"},
        {"/S " + shellQuote(root) + " 'READ*.*'", 1, {}, root + "：存在しません\n"},   // on no drive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Piped r = zek(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(lines(r.out), c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(PipeModeTest, FailuresGoToStandardErrorWithTheirExitCodes)
{
    writeFile("OK/A.TXT", "");
    writeFile("BAD/OUTER.LZH", damagedOuter());
    copyFixture("TOOLS.LZH", "LEFT/TOOLS.LZH");
    const std::vector<FailureCase> cases = {
        {"a path that does not exist", "'C:\\NOPE' '*.TXT'", "", 1, {"C:\\NOPE：存在しません"}},
        {"the second path does not exist", "'C:\\OK,C:\\OK\\NOPE' '*.TXT'", "", 1,
         {"C:\\OK\\NOPE：存在しません"}},
        {"a drive that is not mapped", "'Q:\\' '*.TXT'", "", 1, {"Q:\\：存在しません"}},
        {"TMP names no directory", "'C:\\OK' '*.TXT'", "TMP='C:\\NOTMP'", 1,
         {"現在の環境変数 TMP は 'TMP=C:\\NOTMP' です",
          "良例 TMP=A:\\,TMP=A:\\TMP  ,TMP=A:\\TMP  悪例を訂正するとこのようになります"}},
        {"TMP is a blank", "'C:\\OK' '*.TXT'", "TMP=' '", 1, {"現在の環境変数 TMP は 'TMP= ' です"}},
        {"a bad command line", "'C:\\OK'", "", 1,
         {"             ZEK [/BLNSWR] [drv[path]]|[R.file] [LZH/]file[.ext]     []:option"}},
        {"an option that does not exist", "--versoin", "", 1,
         {"zek: unknown option --versoin; zek --help shows the usage"}},
        {"a short one", "-V '*.TXT'", "", 1, {"zek: unknown option -V; zek --help shows the usage"}},
        {"a drive that is not ready, alone", "D: '*.TXT'", "ZEK_DRIVES=" + shellQuote("C=" + cDir + ";D=" + root + "/gone"),
         1, {"D:：存在しません"}},
        {"a drive that is not ready, with /W", "/W D: '*.TXT'",
         "ZEK_DRIVES=" + shellQuote("C=" + cDir + ";D=" + root + "/gone"), 1, {"D:：存在しません"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        Piped r = zek(c.args, false, c.env.empty() ? "" : "env " + c.env);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, "");
        std::vector<std::string> err = lines(r.err);
        ASSERT_FALSE(err.empty());
        EXPECT_NE(err.front(), "") << "no blank line in front of a message";
        for (const std::string& want : c.errLines)
            EXPECT_NE(std::find(err.begin(), err.end(), want), err.end()) << want << "\nin:\n" << r.err;
        EXPECT_TRUE(workAreaClean());
    }

    // A damaged nested archive: every match is printed, the message goes to
    // standard error, and the exit code tells of the damage.
    Piped r = zek("/N 'C:\\BAD' '*.TXT'");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, cDir + "/BAD/OUTER.LZH>README.TXT\n");
    std::vector<std::string> err = lines(r.err);
    EXPECT_NE(std::find(err.begin(), err.end(), "解凍できませんでした : C:\\BAD\\OUTER.LZH -> INNER.LZH"), err.end())
        << r.err;
    EXPECT_EQ(r.err.find("検索中"), std::string::npos) << "a screen text is no message: " << r.err;
    EXPECT_TRUE(workAreaClean());

    // A "$ZEK" left in TMP (by an older version, or by hand) is no longer
    // this run's: it stops nothing and is not touched.
    makeDir("TMP/$ZEK");
    r = zek("/L 'C:\\LEFT' '*.TXT'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.out).size(), 4u) << r.out;
    EXPECT_TRUE(exists("TMP/$ZEK"));
}

// Without its archiver every archive would silently look empty.
TEST_F(PipeModeTest, AnArchiverThatCannotRunIsNamedOnStandardError)
{
    copyFixture("TOOLS.LZH", "OK/TOOLS.LZH");
    Piped r = zek("/L 'C:\\OK' '*.*'", false, "ZEK_LHA=" + shellQuote(root + "/no-such-archiver"));
    EXPECT_EQ(r.out, cDir + "/OK/TOOLS.LZH\n");
    EXPECT_EQ(lines(r.err), std::vector<std::string>{"zek: cannot run the archiver " + root +
                                                     "/no-such-archiver: No such file or directory"
                                                     " (set ZEK_LHA to the zek-lha program)"});
    EXPECT_TRUE(workAreaClean());
}

TEST_F(PipeModeTest, NothingFoundIsSuccessWithoutOutput)
{
    writeFile("OK/A.TXT", "");
    copyFixture("TOOLS.LZH", "OK/TOOLS.LZH");
    Piped r = zek("/SL 'C:\\OK' '*.NONE'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// --help asks for the usage text: it is the output. A usage error shows it
// on standard error.
TEST_F(PipeModeTest, HelpGoesToStandardOutput)
{
    Piped help = zek("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    std::vector<std::string> shown = lines(help.out);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "<<<<<<  ZEK Version 1.02 ZEK-Finder ファイル検索工具（要 LHA Ver.2.13） >>>>>>");
    EXPECT_EQ(shown[2], "==============================使用方法・制限事項===============================");
    // Its last line names the Linux additions; the usage screen of a mistake is the rest.
    EXPECT_EQ(shown.back(), "  --cat ENTRY：標準出力へ  --extract ENTRY [DIR]：取り出し  ENTRY：パイプの1行");
    shown.pop_back();
    Piped wrong = zek("");
    EXPECT_EQ(wrong.code, 1);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(lines(wrong.err), shown);
}

// A reader that stops early: the search stops, the work directory is cleaned
// up, and the program ends by SIGPIPE as other tools do.
TEST_F(PipeModeTest, AReaderThatGoesAwayStopsTheSearchCleanly)
{
    std::vector<std::string> names;
    char name[48];
    for (int i = 0; i < 10000; ++i) {
        snprintf(name, sizeof name, "A%05d_LONGER_NAME_FOR_BYTES.TXT", i);
        names.push_back(name);
    }
    writeFiles("M", names);
    for (int i = 0; i < 20; ++i) copyFixture("OUTER.LZH", "M/Z" + std::to_string(i) + ".LZH");
    std::string status;
    runShell("cd " + shellQuote(cDir) + " && { " + shellQuote(ZEK_BINARY) +
                 " /N 'C:\\M' '*.*' 2>/dev/null; echo $? > " + shellQuote(root + "/rc") + "; } | head -1",
             &status);
    EXPECT_EQ(status.rfind(cDir + "/M/", 0), 0u) << status;
    EXPECT_EQ(lines(status).size(), 1u);
    EXPECT_EQ(readHostFile(root + "/rc"), "141\n");
    EXPECT_TRUE(workAreaClean());
}

}  // namespace
