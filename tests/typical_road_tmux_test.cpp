// The typical road of a user, end to end: the real binary in a real terminal
// (tmux) on a generated tree with real archives, started through the shell
// function; the status screen, the running list, the selection screen, a
// viewer template run on a member of an archive, the work directory removed,
// and leaving with the shell in the chosen directory. And a road into a
// member of an archive nested two levels deep.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tmux.h"
#include "stored_screen.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> rowsOf(const std::string& screen)
{
    std::vector<std::string> rows;
    std::istringstream in(screen);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(line);
    }
    return rows;
}

// Row r (counted from 1) of the pane, blanks at the end dropped.
std::string row(TmuxSession& s, size_t r)
{
    std::vector<std::string> rows = rowsOf(s.capture());
    return r <= rows.size() ? rows[r - 1] : "";
}

// The whole pane as rows, blanks at the end of each dropped.
std::string paneText(TmuxSession& s)
{
    std::string text;
    for (const std::string& r : rowsOf(s.capture())) text += r + "\n";
    return text;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

void nap(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const std::string STOP_PROMPT = " 検索中...[ESC]:中止  [OTHER]:続行";

class TypicalRoadTest : public ::testing::Test {
protected:
    std::string root;   // test directory: c/ is drive C:, the viewer's notes beside it
    std::string cDir;

    void SetUp() override
    {
        root = makeTempDir("zekroad");
        ASSERT_FALSE(root.empty()) << "cannot create a temporary directory";
        cDir = root + "/c";
        for (const char* d : {"c/TMP", "home", "tmpdir", "bin"}) fs::create_directories(root + "/" + d);
        // The viewer notes where it ran and what it was given, then shows it.
        writeFile("bin/view", "#!/bin/sh\npwd > " + root + "/VIEWED.PWD\ncp \"$1\" " + root +
                                  "/VIEWED.TXT\ncat \"$1\"\n");
        fs::permissions(root + "/bin/view", fs::perms::owner_all);
        // ZEK.CFG in the current directory: V is the viewer.
        std::string cfg;
        for (char c = 'A'; c <= 'Z'; c++) cfg += std::string(1, c) + ":" + (c == 'V' ? "view ZEK-FILENAME" : "") + "\r\n";
        writeFile("c/ZEK.CFG", cfg);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void writeFile(const std::string& rel, const std::string& text)
    {
        fs::create_directories(fs::path(root + "/" + rel).parent_path());
        std::ofstream(root + "/" + rel, std::ios::binary) << text;
    }
    void copyFixture(const std::string& name, const std::string& rel)
    {
        fs::create_directories(fs::path(root + "/" + rel).parent_path());
        fs::copy_file(std::string(ZEK_FIXTURES) + "/" + name, root + "/" + rel);
    }

    std::vector<std::string> env(const std::string& archiver)
    {
        std::string zekDir = fs::path(ZEK_BINARY).parent_path().string();
        return {"PATH=" + root + "/bin:" + zekDir + ":/usr/bin:/bin",
                "ZEK_DRIVES=C=" + cDir,
                "TMP=C:\\TMP",
                "ZEK_LHA=" + archiver,
                "HOME=" + root + "/home",
                "TMPDIR=" + root + "/tmpdir",
                "LC_ALL=C.UTF-8",
                "ZEKS", "ZEKP", "ZEKD", "ZEK_CD_FILE", "COMSPEC", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "LHA",
                "LHARC"};
    }

    // Runs the viewer template on the current entry and checks what it saw:
    // `member`'s text, in the work directory `workDir` (host path), which is
    // gone again when the list is back.
    void viewCurrentEntry(TmuxSession& s, const std::string& member, const std::string& text,
                          const std::string& workDir)
    {
        fs::remove(root + "/VIEWED.TXT");
        s.sendText("v");
        ASSERT_TRUE(s.waitFor("編集してください"));
        // The placeholder is replaced by the member's name, filled to 12 bytes.
        std::string line = "view " + member + std::string(12 - member.size(), ' ');
        while (line.back() == ' ') line.pop_back();
        ASSERT_TRUE(s.waitFor("  " + line));
        EXPECT_EQ(row(s, 2), "  " + line);
        s.sendKey("Enter");
        ASSERT_TRUE(s.waitFor("何かキーを押してください"));
        EXPECT_EQ(readHostFile(root + "/VIEWED.TXT"), text);
        std::string pwd = readHostFile(root + "/VIEWED.PWD");
        EXPECT_TRUE(isPrivateWorkDir(pwd.substr(0, pwd.size() - 1), cDir + "/TMP", workDir)) << pwd;
        // What the viewer wrote should be on the terminal until the key. A
        // terminal console that repaints from its model when it takes the
        // terminal back wipes it; the copy above is the check then.
        nap(200);
        if (s.capture().find(firstLine(text)) == std::string::npos)
            std::cout << "[ NOTE     ] the viewer's output was not on the terminal at the pause\n";
        s.sendText(" ");
        ASSERT_TRUE(s.waitFor(" PATH:"));
        EXPECT_TRUE(workAreaIdle(cDir + "/TMP")) << "the work directory stayed";
    }
};

// zek /SL C:\ READ*.TXT over DOC\README.TXT and BIN\TOOLS.LZH (which holds
// READ.TXT), through the shell function; READ.TXT viewed from the archive,
// then leaving into C:\DOC. The archiver waits at each listing until the test
// lets it go, so that the running list can be stopped and read at the points
// where it shows each directory.
TEST_F(TypicalRoadTest, FindViewAndLeaveIntoTheDirectory)
{
    writeFile("c/DOC/README.TXT", "Read me first.\r\n");
    copyFixture("TOOLS.LZH", "c/BIN/TOOLS.LZH");
    // Archives without a match, after each match in the walk's order: the
    // points where the running list is stopped.
    copyFixture("SUBDIR.LZH", "c/BIN/UTIL.LZH");
    copyFixture("JAPAN.LZH", "c/DOC/TEXTS.LZH");
    copyFixture("LONGNAME.LZH", "c/ZIP/OLD.LZH");
    writeFile("gate", "#!/bin/sh\n"
                      "if [ \"$1\" = l ]; then\n"
                      "  n=$(( $(cat " + root + "/gate.count 2>/dev/null || echo 0) + 1 ))\n"
                      "  echo $n > " + root + "/gate.count\n"
                      "  i=0\n"
                      "  while [ ! -e " + root + "/gate.go$n ] && [ $i -lt 1000 ]; do sleep 0.02; i=$((i + 1)); done\n"
                      "fi\n"
                      "exec " + ZEK_LHA_BINARY + " \"$@\"\n");
    fs::permissions(root + "/gate", fs::perms::owner_all);
    auto listing = [&](int n) {   // waits until the n-th listing has started
        for (int i = 0; i < 500 && atoi(readHostFile(root + "/gate.count").c_str()) < n; i++) nap(20);
        return atoi(readHostFile(root + "/gate.count").c_str()) >= n;
    };
    auto release = [&](int n) { writeFile("gate.go" + std::to_string(n), ""); };

    writeFile("road.sh", ". '" + std::string(ZEK_SOURCE_DIR) + "/scripts/shell/zek.bash'\n"
                         "zek /SL 'C:\\' 'READ*.TXT'\n"
                         "echo \"status=$? pwd=$PWD\"\n");
    TmuxSession s("bash --norc --noprofile " + shellQuote(root + "/road.sh"), env(root + "/gate"), cDir);
    ASSERT_TRUE(s.ok()) << s.error();

    // The status screen.
    ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
    EXPECT_TRUE(screenIs("typical_road/status", paneText(s)));

    // The start prompt answered; the search reaches TOOLS.LZH, records its
    // match and goes on to UTIL.LZH.
    s.sendKey("Enter");
    ASSERT_TRUE(listing(1));
    release(1);
    ASSERT_TRUE(listing(2));
    // An Esc typed while UTIL.LZH is listed is seen as soon as its listing is
    // read: the running list shows C:\BIN with TOOLS.LZH's match.
    s.sendKey("Escape");
    nap(100);
    release(2);
    ASSERT_TRUE(s.waitFor(" C:\\BIN\n    1:TOOLS.LZH    >READ.TXT\n" + STOP_PROMPT));
    EXPECT_TRUE(screenIs("typical_road/stopped_in_bin", paneText(s)));
    s.sendKey("Space");
    // On to C:\DOC: README.TXT, then TEXTS.LZH.
    ASSERT_TRUE(listing(3));
    s.sendKey("Escape");
    release(3);
    nap(100);
    release(4);
    ASSERT_TRUE(s.waitFor(" C:\\DOC\n    2:README.TXT\n" + STOP_PROMPT));
    EXPECT_TRUE(screenIs("typical_road/stopped_in_doc", paneText(s)));
    s.sendKey("Space");

    // The selection screen: both entries, the first one current with its
    // member component selected.
    ASSERT_TRUE(s.waitFor(" PATH:C:\\BIN"));
    EXPECT_TRUE(screenIs("typical_road/selection", paneText(s)));
    // The attribute changes where the member component begins: it is the bar.
    std::string coloured = rowsOf(s.captureWithAttributes())[4];
    size_t gt = coloured.find(">");
    ASSERT_NE(gt, std::string::npos) << coloured;
    EXPECT_EQ(coloured.compare(gt + 1, 1, "\x1b"), 0) << coloured;

    // V on the member: READ.TXT extracted into C:\TMP\$ZEK and viewed there.
    viewCurrentEntry(s, "READ.TXT", readHostFile(std::string(ZEK_FIXTURES) + "/src/READ.TXT"), "/$ZEK");
    if (HasFatalFailure()) return;
    // The list is back as it was.
    ASSERT_TRUE(s.waitFor("    2:README.TXT"));
    EXPECT_TRUE(screenIs("typical_road/selection", paneText(s)));

    // Down to README.TXT, Esc, Enter at the quit confirmation, a key at the
    // final prompt: the shell is in C:\DOC.
    s.sendKey("Down");
    ASSERT_TRUE(s.waitFor(" PATH:C:\\DOC"));
    s.sendKey("Escape");
    ASSERT_TRUE(s.waitFor("終了しますか？"));
    EXPECT_TRUE(screenIs("typical_road/quit_prompt", paneText(s)));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("カレント変更終了？：C:\\DOC"));
    s.sendText("x");
    ASSERT_TRUE(s.waitFor("status=0 pwd=" + cDir + "/DOC"));
    EXPECT_EQ(s.exitCode(), 0);
    EXPECT_EQ(s.ttyBefore(), s.ttyAfter());
    EXPECT_TRUE(fs::is_empty(cDir + "/TMP"));   // the run's private directory went with it
    EXPECT_TRUE(fs::is_empty(root + "/tmpdir"));   // the function's file is gone
}

// zek /SN: README.TXT twice in one archive chain, in OUTER.LZH and in DEEP.LZH
// inside INNER.LZH inside OUTER.LZH. Each is viewed with its own text, the
// deep one in the third work directory level, and every level is removed.
TEST_F(TypicalRoadTest, NestedArchiveMemberViewed)
{
    copyFixture("OUTER.LZH", "c/ARC/OUTER.LZH");
    TmuxSession s(shellQuote(ZEK_BINARY) + " /SN 'C:\\ARC' README.TXT", env(ZEK_LHA_BINARY), cDir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
    EXPECT_TRUE(screenIs("typical_road/nested_status", paneText(s)));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor(" PATH:C:\\ARC"));
    EXPECT_TRUE(screenIs("typical_road/nested_selection", paneText(s)));

    const std::string src = std::string(ZEK_FIXTURES) + "/src/";
    viewCurrentEntry(s, "README.TXT", readHostFile(src + "DEEP_README.TXT"), "/$ZEK/$ZEK/$ZEK");
    if (HasFatalFailure()) return;
    s.sendKey("Down");
    nap(100);
    viewCurrentEntry(s, "README.TXT", readHostFile(src + "OUTER_README.TXT"), "/$ZEK");
    if (HasFatalFailure()) return;

    ASSERT_TRUE(quitWithoutChangingDirectory(s, "カレント変更終了？：C:\\ARC"));
    EXPECT_EQ(s.exitCode(), 1);
    EXPECT_TRUE(fs::is_empty(cDir + "/TMP"));
}

}  // namespace
