// The shell functions that follow zek into the directory chosen on leaving,
// run against a stand-in zek that writes ZEK_CD_FILE as the real one does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"
#include "test_support.h"
#include "tmux.h"

namespace fs = std::filesystem;

namespace {

class ShellFunctionTest : public TempDirTest {
protected:
    ShellFunctionTest() : TempDirTest("zekshell") {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
        fs::create_directories(root + "/bin");
        fs::create_directories(root + "/tmp");
        fs::create_directories(root + "/start");
        fs::create_directories(root + "/the target");
        // Arguments: what to write ("-" for nothing) and the exit code.
        std::ofstream(root + "/bin/zek") << "#!/bin/sh\n"
                                            "[ \"$1\" = - ] || printf '%s\\n' \"$1\" > \"$ZEK_CD_FILE\"\n"
                                            "exit \"$2\"\n";
        chmod((root + "/bin/zek").c_str(), 0755);
    }

    // Runs `zek WRITE CODE` through the function of `shell`; "rc pwd" afterwards.
    std::string follow(const std::string& shell, const std::string& write, int code)
    {
        std::string dir = std::string(ZEK_SOURCE_DIR) + "/scripts/shell/";
        std::string script = shell == "fish"
            ? "source " + shellQuote(dir + "zek.fish") + "; zek " + shellQuote(write) + " " +
                  std::to_string(code) + "; echo $status $PWD"
            : ". " + shellQuote(dir + "zek.bash") + "; zek " + shellQuote(write) + " " +
                  std::to_string(code) + "; echo $? $PWD";
        std::string out;
        runShell("cd " + shellQuote(root + "/start") + " && PATH=" + shellQuote(root + "/bin") +
                       ":$PATH TMPDIR=" + shellQuote(root + "/tmp") + " " + shell + " -c " +
                       shellQuote(script),
                   &out);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
};

TEST_F(ShellFunctionTest, FollowsIntoTheWrittenDirectoryAndKeepsTheExitCode)
{
    for (const std::string shell : {"bash", "zsh", "fish"}) {
        if (runShell("command -v " + shell + " >/dev/null") != 0) {
            std::cout << "skipping " << shell << ": not installed\n";
            continue;
        }
        SCOPED_TRACE(shell);
        EXPECT_EQ(follow(shell, root + "/the target", 0), "0 " + root + "/the target");
        EXPECT_EQ(follow(shell, "-", 1), "1 " + root + "/start");
        EXPECT_EQ(follow(shell, "-", 3), "3 " + root + "/start");
        EXPECT_TRUE(fs::is_empty(root + "/tmp")) << "the temporary file stays behind";
    }
}

}  // namespace
