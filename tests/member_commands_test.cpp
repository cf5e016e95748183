// zek --cat ENTRY and zek --extract ENTRY [DIR]: the lines pipe mode prints,
// handed back, give the file's bytes, through every level of nesting, with
// nothing left in the work area and clear errors.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "harness.h"
#include "test_support.h"
#include "tmux.h"

namespace fs = std::filesystem;

namespace {

// Each test starts from the same ARC directory: a container nested three levels deep, a flat
// archive and a plain file. The tests run the real binary on it and compare exit code, stdout and
// stderr.
class MemberCommandsTest : public ZekTest {
protected:
    void SetUp() override
    {
        ZekTest::SetUp();
        unsetenv("XDG_RUNTIME_DIR");
        copyFixture("OUTER.LZH", "ARC/OUTER.LZH");
        copyFixture("TOOLS.LZH", "ARC/TOOLS.LZH");
        // Each of the 256 byte values once, among them NUL, CR and LF, so a text conversion or a
        // stop at NUL on the way to stdout would change the result. The blank in the file name
        // matters too: an entry split at blanks would not be found.
        std::string bytes;
        for (int i = 0; i < 256; i++) bytes += static_cast<char>(i);
        writeFile("ARC/ALL BYTES.BIN", bytes);
    }
    // An empty dir runs the binary in cDir. The extraction test passes another one to choose where
    // --extract writes when it gets no DIR.
    Piped zek(const std::string& args, const std::string& dir = "")
    {
        return runPiped(dir.empty() ? cDir : dir, args, "", root + "/stderr");
    }
    // fs::is_empty throws for a path that does not exist, so a missing TMP fails the test instead
    // of counting as empty.
    bool tmpEmpty() { return fs::is_empty(cDir + "/TMP"); }
};

// Every line that a search prints reads back as the file or member it names.
TEST_F(MemberCommandsTest, CatGivesTheBytesOfEveryLinePipeModePrints)
{
    // Members in folders of their containers, a container among them.
    copyFixture("SUBDIR.LZH", "ARC/SUBDIR.LZH");
    copyFixture("OUTER.LZH", "zipsrc/DIR/OUTER.LZH");
    // zip runs inside zipsrc so that the member's name begins with DIR and not with zipsrc; the
    // expected line below depends on it.
    ASSERT_EQ(runShell("cd " + shellQuote(cDir + "/zipsrc") + " && zip -q -r ../ARC/NEST.ZIP DIR"), 0) << "zip missing";
    fs::remove_all(cDir + "/zipsrc");
    Piped found = zek("/SN 'C:\\ARC' '*.TXT,*.BIN'");
    ASSERT_EQ(found.code, 0) << found.err;
    // In each line the host path keeps its slashes, ">" enters a container, and a folder inside a
    // container is joined to the name with a backslash.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/ARC/OUTER.LZH>INNER.LZH>DEEP.LZH>README.TXT", "README.TXT of DEEP.LZH (the third level).\r\n"},
        {"/ARC/OUTER.LZH>README.TXT", "README.TXT of OUTER.LZH (the top level).\r\n"},
        {"/ARC/TOOLS.LZH>READ.TXT", "READ.TXT of TOOLS.LZH: read me first.\r\n"},
        {"/ARC/ALL BYTES.BIN", readFile("ARC/ALL BYTES.BIN")},
        {"/ARC/SUBDIR.LZH>SUB\\IN_SUB.TXT", readHostFile(std::string(ZEK_FIXTURES) + "/src/IN_SUB.TXT")},
        {"/ARC/NEST.ZIP>DIR\\OUTER.LZH>README.TXT", "README.TXT of OUTER.LZH (the top level).\r\n"},
    };
    for (const auto& [line, content] : expected) {
        SCOPED_TRACE(line);
        // The newline makes the match reach the end of the printed line, so a longer name with the
        // same beginning does not pass.
        EXPECT_NE(found.out.find(cDir + line + "\n"), std::string::npos) << found.out;
        Piped r = zek("--cat " + shellQuote(cDir + line));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, content);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(tmpEmpty());
    }
    // Every printed line works, through xargs as a user would use it.
    std::string out;
    // With -d '\n' xargs splits at line ends alone and leaves blanks and backslashes as they are,
    // which "ALL BYTES.BIN" and "SUB\IN_SUB.TXT" need. With -n1 each line gets its own run, and
    // one failing run makes xargs itself return nonzero. A search that printed nothing would fail
    // as well, since xargs then runs --cat once without an entry.
    EXPECT_EQ(runShell("cd " + shellQuote(cDir) + " && " + shellQuote(ZEK_BINARY) + " /SN 'C:\\ARC' '*.*' | xargs -d '\\n' -n1 " +
                           shellQuote(ZEK_BINARY) + " --cat >/dev/null 2>" + shellQuote(root + "/err"),
                       &out),
              0)
        << readHostFile(root + "/err");
    EXPECT_TRUE(tmpEmpty());
}

TEST_F(MemberCommandsTest, ExtractWritesIntoTheDirectoryAndNeverOverwrites)
{
    std::string line = cDir + "/ARC/OUTER.LZH>INNER.LZH>DEEP.LZH>README.TXT";
    fs::create_directories(root + "/out");
    Piped r = zek("--extract " + shellQuote(line) + " " + shellQuote(root + "/out"));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readHostFile(root + "/out/README.TXT"), "README.TXT of DEEP.LZH (the third level).\r\n");
    // Into the current directory by default; a file there stays as it was.
    std::ofstream(root + "/out/READ.TXT") << "mine";
    r = zek("--extract " + shellQuote(cDir + "/ARC/TOOLS.LZH>READ.TXT"), root + "/out");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(readHostFile(root + "/out/READ.TXT"), "mine");
    EXPECT_NE(r.err.find("READ.TXT is there already; nothing was written"), std::string::npos) << r.err;
    // With the file out of the way the same command succeeds, so it was the existing file alone
    // that stopped it.
    fs::remove(root + "/out/READ.TXT");
    r = zek("--extract " + shellQuote(cDir + "/ARC/TOOLS.LZH>READ.TXT"), root + "/out");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readHostFile(root + "/out/READ.TXT"), "READ.TXT of TOOLS.LZH: read me first.\r\n");
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(root + "/out")) names.push_back(e.path().filename().string());
    // The iterator's order is unspecified, hence the sorting before the comparison.
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"READ.TXT", "README.TXT"})) << "no temporary file stays";
    EXPECT_TRUE(tmpEmpty());
}

TEST_F(MemberCommandsTest, BadEntriesAndFailuresSayWhyWithTheirCodes)
{
    struct Case {
        std::string args;
        int code;
        // A fragment looked for anywhere in stderr, not the whole message.
        std::string err;
    } cases[] = {
        {"--cat", 1, "zek: usage: zek --cat ENTRY"},
        {"--cat a b", 1, "zek: usage: zek --cat ENTRY"},
        {"--extract a b c", 1, "zek: usage: zek --cat ENTRY"},
        {"--cat " + shellQuote(cDir + "/ARC/NOPE.TXT"), 1, "NOPE.TXT: no such file"},
        {"--cat " + shellQuote(cDir + "/ARC/TOOLS.LZH>NOPE.TXT"), 1, "解凍できませんでした : TOOLS.LZH -> NOPE.TXT"},
        {"--cat " + shellQuote(cDir + "/ARC/TOOLS.LZH>..>X"), 1, "not a file or a member as pipe mode names them"},
        {"--cat " + shellQuote(cDir + "/NODIR/TOOLS.LZH>READ.TXT"), 1, "not a file or a member"},
        {"--extract " + shellQuote(cDir + "/ARC/TOOLS.LZH>READ.TXT") + " " + shellQuote(root + "/nodir"), 1,
         "nodir: no such directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Piped r = zek(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // The text asks for a key press, which has no place in a command whose output is piped.
        EXPECT_EQ(r.err.find("何かキーを押してください"), std::string::npos) << r.err;
        EXPECT_TRUE(tmpEmpty());
    }
}

// On a terminal a message wider than it breaks at blanks, never inside a
// word: the English ones and the screen texts alike.
TEST_F(MemberCommandsTest, MessagesOnATerminalBreakAtBlanks)
{
    // The lengths put the breaks at known places. The first message takes 78 columns up to
    // "already;" and 98 in full. The second takes 35 up to "->", as each Japanese character fills
    // two columns, and 90 with the 54-character member. Neither fits in 80 columns.
    const std::string dir = "TO/" + std::string(40, 'D'), member = std::string(50, 'M') + ".TXT";
    writeFile(dir + "/README.TXT", "mine\n");
    // Relative paths keep the length of the temporary root out of the messages, so the breaks do
    // not move. The semicolons let END appear although both commands fail.
    TmuxSession s(shellQuote(ZEK_BINARY) + " --extract 'ARC/OUTER.LZH>README.TXT' " + dir + "; " +
                      shellQuote(ZEK_BINARY) + " --cat 'ARC/OUTER.LZH>" + member + "'; echo END",
                  {"LC_ALL=C.UTF-8"}, cDir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("END"));
    std::vector<std::string> rows = paneRows(s.capture());
    const std::pair<std::string, std::string> cases[] = {
        {"zek: " + dir + ": README.TXT is there already;", "  nothing was written"},
        {"解凍できませんでした : OUTER.LZH ->", "  " + member},
    };
    for (const auto& [first, second] : cases) {
        // A whole row has to match, so a break one word earlier or later is not found. The rest
        // must be on the very next row, indented by two blanks.
        auto at = std::find(rows.begin(), rows.end(), first);
        ASSERT_NE(at, rows.end()) << s.capture();
        ASSERT_NE(at + 1, rows.end());
        EXPECT_EQ(at[1], second) << s.capture();
    }
    EXPECT_EQ(readFile(dir + "/README.TXT"), "mine\n");
}

}  // namespace
