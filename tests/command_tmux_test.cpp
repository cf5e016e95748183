// The real binary in a real terminal: a command run on a member of a nested
// archive, typed in front of the name, and the list shown again afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_support.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;

class CommandTmuxTest : public OuterArchiveTmuxTest {};

std::string fixtureLine(const std::string& name)
{
    std::ifstream in(std::string(ZEK_FIXTURES) + "/src/" + name, std::ios::binary);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

TEST_F(CommandTmuxTest, CatOnAMemberOfANestedArchiveShowsItThenTheListAgain)
{
    ASSERT_TRUE(archiverListsFixture("OUTER.LZH"));
    TmuxSession s(shellQuote(ZEK_BINARY) + " /N C:\\\\ARCHIVES FILE.DOC", env(), root + "/c");
    ASSERT_TRUE(s.ok()) << s.error();
    // The start prompt, then the selection screen with the member found.
    ASSERT_TRUE(s.waitFor("続行"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("FILE.DOC"));
    ASSERT_TRUE(s.waitFor("INNER.LZH"));
    ASSERT_TRUE(s.waitFor("PATH:"));

    // Enter on the member: the editor offers the name with the cursor in
    // front of it; "cat " typed there makes the command.
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("FILE.DOC"));
    s.sendText("cat ");
    ASSERT_TRUE(s.waitFor(" cat  FILE.DOC"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("何かキーを押してください"));
    // The command's output stays until the key. A terminal console that
    // repaints from its model when it takes the terminal back wipes it.
    usleep(200000);
    EXPECT_NE(s.capture().find(fixtureLine("FILE.DOC")), std::string::npos) << s.capture();

    // Any key: the list is back, and the work area is empty again.
    s.sendText(" ");
    ASSERT_TRUE(s.waitFor("PATH:"));
    EXPECT_NE(s.capture().find("OUTER.LZH"), std::string::npos) << s.capture();
    EXPECT_EQ(s.capture().find(fixtureLine("FILE.DOC")), std::string::npos) << s.capture();
    EXPECT_TRUE(workAreaIdle(root + "/c/TMP"));
    s.kill();
}

}  // namespace
