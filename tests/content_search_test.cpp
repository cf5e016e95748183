// Finding files by what they hold (--contains): on disk and in members at any
// depth, each text in its CP932 and its UTF-8 form, ASCII case ignored, every
// text needed; names alone never count; the status screen's row; the errors;
// Esc while the archiver reads members.
#include <filesystem>
#include <fstream>

#include "image_fixtures.h"
#include "lzh_builder.h"
#include "search_testing.h"
#include "tmux.h"

namespace fs = std::filesystem;

namespace {

const std::string TEXT = "ゲーム攻略";                                  // as typed (UTF-8)
const std::string TEXT_CP932 = "\x83\x51\x81\x5b\x83\x80\x8d\x55\x97\xaa";   // the same in CP932

class ContentSearchTest : public SearchTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SearchTest::SetUp());
        std::string data = cDir + "/DATA";
        fs::create_directories(data);
        writeBytes(data + "/SJIS.TXT", "\x90\xe0\x96\xbe: " + TEXT_CP932 + " (CP932)\r\n");
        writeBytes(data + "/UTF8.TXT", "説明: " + TEXT + " (UTF-8)\n");
        writeBytes(data + "/" + TEXT + ".TXT", "only the name holds it\r\n");
        writeBytes(data + "/SPLIT.TXT", "\x83\x51\x81\x5b\x83\x80 \x8d\x55\x97\xaa\r\n");   // two words apart
        // An LZH (stored members, and the compressed ones of an independent
        // archiver's TOOLS.LZH beside it) on a floppy, as FDI, in a ZIP.
        std::string pack = storedArchive({{"HINT.TXT", "hint: " + TEXT_CP932 + "\r\n"},
                                          {"UTF.TXT", "utf-8: " + TEXT + "\n"},
                                          {"OTHER.TXT", "nothing here\r\n"},
                                          {TEXT_CP932 + ".TXT", "only the name\r\n"}});
        MemberMap floppy;
        std::string tools = readHostFile(std::string(ZEK_FIXTURES) + "/TOOLS.LZH");
        if (!makeFloppy(root, root + "/floppy.img", &floppy, {{"PACK.LZH", pack}, {"TOOLS.LZH", tools}}))
            FAIL() << "dosfstools or mtools missing (scripts/prepare.sh test installs them)";
        fs::create_directories(root + "/zipsrc");
        writeBytes(root + "/zipsrc/GAME.FDI", fdiForm(readHostFile(root + "/floppy.img")));
        // gzip files by gzip: one on disk, one in the ZIP, and one whose file
        // name and so its member's alone hold the text.
        writeBytes(root + "/zipsrc/MEMO.TXT", "memo: " + TEXT + "\n" + std::string(3000, 'm'));
        writeBytes(root + "/zipsrc/LOG.TXT", "log: " + TEXT_CP932 + "\r\n" + std::string(3000, 'l'));
        writeBytes(data + "/" + TEXT + ".TXT2", "nothing\n");
        ASSERT_EQ(runShell("cd " + shellQuote(root + "/zipsrc") + " && gzip MEMO.TXT LOG.TXT && gzip -n " +
                           shellQuote(data + "/" + TEXT + ".TXT2") + " && mv LOG.TXT.gz " + shellQuote(data + "/LOG.TXT.GZ") +
                           " && zip -q " + shellQuote(data + "/ARC.ZIP") + " GAME.FDI MEMO.TXT.gz"),
                  0);
    }

    Piped zek(const std::string& args) { return runPiped(cDir, args, "", root + "/stderr"); }

    std::vector<std::string> paths(const std::vector<std::string>& rel)
    {
        std::vector<std::string> out;
        for (const std::string& r : rel) out.push_back(cDir + "/DATA/" + r);
        return sorted(out);
    }
};

// The text in a member of an LZH inside an FDI inside a ZIP, and in files on
// disk, in either form; never where only the name holds it. The catalogue
// gets what the pipe prints.
TEST_F(ContentSearchTest, FoundInEitherFormAtAnyDepthAndNeverByTheNameAlone)
{
    Piped r = zek("/SNW 'C:\\DATA' '*.*' --contains " + shellQuote(TEXT));
    EXPECT_EQ(r.code, 0) << r.err;
    // The floppy image and the LZH on it store those members as they are,
    // so their own bytes hold the text too; the deflated ZIP does not.
    EXPECT_EQ(sorted(lines(r.out)), paths({"ARC.ZIP>GAME.FDI", "ARC.ZIP>GAME.FDI>PACK.LZH", "ARC.ZIP>GAME.FDI>PACK.LZH>HINT.TXT",
                                           "ARC.ZIP>GAME.FDI>PACK.LZH>UTF.TXT", "ARC.ZIP>MEMO.TXT.gz>MEMO.TXT",
                                           "LOG.TXT.GZ>LOG.TXT", "SJIS.TXT", "UTF8.TXT"}))
        << r.out;
    std::string catalogue = readFile("TMP/ZEK.DAT");
    EXPECT_NE(catalogue.find("GAME.FDI     >PACK.LZH     >HINT.TXT\r\n"), std::string::npos) << catalogue;
    EXPECT_EQ(catalogue.find("OTHER.TXT"), std::string::npos) << catalogue;
    EXPECT_EQ(catalogue.find(TEXT_CP932 + ".TXT"), std::string::npos) << catalogue;
    // The =TEXT spelling; and nothing found is no failure.
    r = zek("/SN 'C:\\DATA' '*.*' --contains=" + shellQuote(TEXT + "!"));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

// Members that a decoder unpacks (lh5, lh6, lh7), ASCII case ignored, and
// every text needed; the name test still comes first.
TEST_F(ContentSearchTest, DecodedMembersCaseAndEveryText)
{
    const struct {
        std::string args;
        std::vector<std::string> found;
    } cases[] = {
        {"'*.*' --contains 'LAZY DOG 623'",
         {"ARC.ZIP>GAME.FDI>TOOLS.LZH>DOC.TXT", "ARC.ZIP>GAME.FDI>TOOLS.LZH>MANUAL.TXT"}},
        {"'*.*' --contains 'lazy dog 623' --contains manual.txt", {"ARC.ZIP>GAME.FDI>TOOLS.LZH>MANUAL.TXT"}},
        {"'*.*' --contains 'notes.txt line 0030'", {"ARC.ZIP>GAME.FDI>TOOLS.LZH>NOTES.TXT"}},
        {"'DOC.*' --contains 'lazy dog 623'", {"ARC.ZIP>GAME.FDI>TOOLS.LZH>DOC.TXT"}},
        // Two texts, each somewhere: the words of SPLIT.TXT.
        {"'*.TXT' --contains " + shellQuote("ゲーム") + " --contains " + shellQuote("攻略"),
         {"ARC.ZIP>GAME.FDI>PACK.LZH>HINT.TXT", "ARC.ZIP>GAME.FDI>PACK.LZH>UTF.TXT", "ARC.ZIP>MEMO.TXT.gz>MEMO.TXT",
          "LOG.TXT.GZ>LOG.TXT", "SJIS.TXT", "SPLIT.TXT", "UTF8.TXT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Piped r = zek("/SN 'C:\\DATA' " + c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(sorted(lines(r.out)), paths(c.found)) << r.out;
    }
}

TEST_F(ContentSearchTest, AnEmptyOrMissingTextIsAnError)
{
    for (const std::string args : {"'C:\\DATA' '*.*' --contains ''", "'C:\\DATA' '*.*' --contains=",
                                   "'C:\\DATA' '*.*' --contains", "/R '*.*' --contains x"}) {
        SCOPED_TRACE(args);
        Piped r = zek(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--contains"), std::string::npos) << r.err;
    }
}

// The texts on a row of their own; without --contains the screen is as it was.
TEST_F(ContentSearchTest, TheStatusScreenShowsTheTexts)
{
    headlessStart(25, 3);
    headlessKeys("");
    EXPECT_EQ(runUntilWait({"--contains", TEXT, "/S", "C:\\DATA", "*.TXT", "--contains=a\tb"}), -2);
    EXPECT_EQ(row(6), patternRow("*", "TXT"));
    EXPECT_EQ(row(7), " 内容：「" + TEXT + "」「a?b」");
    EXPECT_EQ(row(8), repeat('=', 79));
}

// While the archiver reads the members Esc asks whether to stop, and a stop
// ends the archiver at once.
TEST_F(ContentSearchTest, EscStaysLiveWhileMembersAreRead)
{
    // The archiver lists as it always does, but its reading of the members
    // never ends.
    std::string slow = root + "/slow-lha";
    {
        std::ofstream script(slow);
        script << "#!/bin/sh\n[ \"$1\" = f ] && { : >" << shellQuote(root + "/reading") << "; exec sleep 600; }\nexec "
               << shellQuote(ZEK_LHA_BINARY) << " \"$@\"\n";
    }
    fs::permissions(slow, fs::perms::owner_all);
    fs::create_directories(cDir + "/ARC");
    writeBytes(cDir + "/ARC/PACK.LZH", storedArchive({{"HINT.TXT", "hint\r\n"}}));
    TmuxSession s(shellQuote(ZEK_BINARY) + " /L 'C:\\ARC' '*.TXT' --contains x",
                  {"ZEK_DRIVES=C=" + cDir, "TMP=C:\\TMP", "LC_ALL=C.UTF-8", "HOME=" + root + "/home", "ZEK_LHA=" + slow,
                   "ZEKS", "ZEKP", "ZEKD"},
                  cDir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
    s.sendKey("Enter");
    for (int i = 0; i < 1000 && !fs::exists(root + "/reading"); ++i) usleep(10000);
    ASSERT_TRUE(fs::exists(root + "/reading")) << s.capture();
    s.sendKey("Escape");
    ASSERT_TRUE(s.waitFor(" 検索中...[ESC]:中止  [OTHER]:続行"));
    s.sendKey("Escape");
    EXPECT_EQ(s.exitCode(30000), 1);
    EXPECT_FALSE(exists("TMP/$ZEK"));
}

}  // namespace
