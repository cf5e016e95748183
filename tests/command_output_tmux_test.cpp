// A command's output in a real terminal: it stays on screen until the key
// that ends its prompt, whatever the terminal does meanwhile, and the prompt
// stands under it even when a key was typed while the command ran.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "test_support.h"
#include "tmux.h"

namespace {

class CommandOutputTmuxTest : public OuterArchiveTmuxTest {
protected:
    // From the selection screen with FILE.DOC: Enter, then `typed` in front
    // of the name, and the line run.
    void runOnFileDoc(TmuxSession& s, const std::string& typed)
    {
        ASSERT_TRUE(s.waitFor("続行"));
        s.sendKey("Enter");
        ASSERT_TRUE(s.waitFor("PATH:"));
        s.sendKey("Enter");
        ASSERT_TRUE(s.waitFor("FILE.DOC"));
        s.sendText(typed);
        ASSERT_TRUE(s.waitFor(typed));
        s.sendKey("Enter");
    }
    static int rowOf(const std::vector<std::string>& rows, const std::string& text)
    {
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
};

// A resize while the command runs and another at its key prompt: the output
// is still there for the key, and the list comes back in the new size after it.
TEST_F(CommandOutputTmuxTest, AResizeKeepsTheOutputUntilTheKey)
{
    TmuxSession s(shellQuote(ZEK_BINARY) + " /N C:\\\\ARCHIVES FILE.DOC", env(), root + "/c");
    ASSERT_TRUE(s.ok()) << s.error();
    runOnFileDoc(s, "echo OUT-1;sleep 1;echo OUT-2;: ");
    ASSERT_TRUE(s.waitFor("OUT-1"));
    s.resizeQuietly(80, 30);
    ASSERT_TRUE(s.waitFor("何かキーを押してください"));
    usleep(200000);
    std::string shown = s.capture();
    EXPECT_NE(shown.find("OUT-1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("OUT-2"), std::string::npos) << shown;
    s.resizeQuietly(80, 27);
    usleep(300000);
    shown = s.capture();
    EXPECT_NE(shown.find("OUT-1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("何かキーを押してください"), std::string::npos) << shown;
    s.sendText(" ");
    ASSERT_TRUE(s.waitFor("PATH:"));
    usleep(200000);
    std::vector<std::string> rows = paneRows(s.capture());
    EXPECT_EQ(rowOf(rows, "OUT-1"), -1) << s.capture();
    s.kill();
}

// An Esc typed while the command runs comes before the terminal's answer to
// where its cursor is: the prompt still lands right under the output.
TEST_F(CommandOutputTmuxTest, AKeyTypedDuringTheCommandLeavesThePromptUnderTheOutput)
{
    for (int attempt = 0; attempt < 3; attempt++) {
        SCOPED_TRACE(attempt);
        TmuxSession s(shellQuote(ZEK_BINARY) + " /N C:\\\\ARCHIVES FILE.DOC", env(), root + "/c");
        ASSERT_TRUE(s.ok()) << s.error();
        runOnFileDoc(s, "echo OUT-1;sleep 1;: ");
        ASSERT_TRUE(s.waitFor("OUT-1"));
        s.sendKey("Escape");
        ASSERT_TRUE(s.waitFor("何かキーを押してください"));
        usleep(200000);
        std::vector<std::string> rows = paneRows(s.capture());
        int out = rowOf(rows, "OUT-1"), prompt = rowOf(rows, "何かキーを押してください");
        EXPECT_GE(out, 0) << s.capture();
        EXPECT_GT(prompt, out) << s.capture();
        EXPECT_LE(prompt, out + 3) << s.capture();
        s.sendText(" ");
        ASSERT_TRUE(s.waitFor("PATH:"));
        s.kill();
    }
}

// Ctrl-Z while the command runs or at its key prompt, then fg from the
// shell: the output is still on screen for the key, and the list is drawn
// again after it.
TEST_F(CommandOutputTmuxTest, ASuspendAndResumeKeepTheOutputUntilTheKey)
{
    const struct {
        const char* when;
        const char* line;
        const char* stopAfter;
    } cases[] = {
        {"at the key prompt", "echo OUT-1;echo OUT-2;: ", "何かキーを押してください"},
        {"while it runs", "echo OUT-1;sleep 1;echo OUT-2;: ", "OUT-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        std::vector<std::string> e = env();
        e.push_back("ENV");
        TmuxSession s("PS1='sh$ ' sh -i", e, root + "/c");
        ASSERT_TRUE(s.ok()) << s.error();
        ASSERT_TRUE(s.waitFor("sh$"));
        s.sendText(shellQuote(ZEK_BINARY) + " /N C:\\\\ARCHIVES FILE.DOC");
        s.sendKey("Enter");
        runOnFileDoc(s, c.line);
        ASSERT_TRUE(s.waitFor(c.stopAfter));
        usleep(200000);
        s.sendKey("C-z");
        ASSERT_TRUE(s.waitFor("Stopped"));
        s.sendText("fg");
        s.sendKey("Enter");
        ASSERT_TRUE(s.waitFor("何かキーを押してください"));
        usleep(500000);
        std::string shown = s.capture();
        EXPECT_NE(shown.find("OUT-1"), std::string::npos) << shown;
        EXPECT_NE(shown.find("OUT-2"), std::string::npos) << shown;
        s.sendText(" ");
        ASSERT_TRUE(s.waitFor("PATH:"));
        usleep(200000);
        EXPECT_EQ(rowOf(paneRows(s.capture()), "OUT-1"), -1) << s.capture();
        s.kill();
    }
}

}  // namespace
