// The shell functions that follow zek into the directory chosen on leaving,
// run against a stand-in zek that writes ZEK_CD_FILE as the real one does.
// Sourced from a clone they run the zek built there, from an install the one
// installed beside them, and from anywhere else the one on PATH.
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
        fs::create_directories(root + "/tmp");
        fs::create_directories(root + "/start");
        fs::create_directories(root + "/the target");
        // A zek on PATH that must not be the one run, unless nothing is beside the script.
        writeProgram(root + "/decoy/zek", "#!/bin/sh\nexit 99\n");
    }

    static void writeProgram(const std::string& path, const std::string& text)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
        chmod(path.c_str(), 0755);
    }

    // The stand-in: arguments are what to write ("-" for nothing) and the exit code.
    static void writeStandIn(const std::string& path)
    {
        writeProgram(path, "#!/bin/sh\n"
                           "[ \"$1\" = - ] || printf '%s\\n' \"$1\" > \"$ZEK_CD_FILE\"\n"
                           "exit \"$2\"\n");
    }

    // Copies both scripts into `dir`.
    static void placeScripts(const std::string& dir)
    {
        fs::create_directories(dir);
        for (const char* name : {"zek.bash", "zek.fish"})
            fs::copy_file(std::string(ZEK_SOURCE_DIR) + "/scripts/shell/" + name, dir + "/" + name,
                          fs::copy_options::overwrite_existing);
    }

    // Runs `zek WRITE CODE` through the function of `shell` sourced from
    // `dir`, with `pathDir` first on PATH; "rc pwd" afterwards.
    std::string follow(const std::string& shell, const std::string& dir, const std::string& pathDir,
                       const std::string& write, int code)
    {
        std::string script = shell == "fish"
            ? "source " + shellQuote(dir + "/zek.fish") + "; zek " + shellQuote(write) + " " +
                  std::to_string(code) + "; echo $status $PWD"
            : ". " + shellQuote(dir + "/zek.bash") + "; zek " + shellQuote(write) + " " +
                  std::to_string(code) + "; echo $? $PWD";
        std::string out;
        runShell("cd " + shellQuote(root + "/start") + " && PATH=" + shellQuote(pathDir) +
                     ":$PATH TMPDIR=" + shellQuote(root + "/tmp") + " " + shell + " -c " +
                     shellQuote(script),
                 &out);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
};

TEST_F(ShellFunctionTest, FollowsIntoTheWrittenDirectoryAndKeepsTheExitCode)
{
    struct Layout {
        const char* name;
        std::string scripts, program, pathDir;
    } layouts[] = {
        {"a clone", root + "/clone/scripts/shell", root + "/clone/build/zek", root + "/decoy"},
        {"an install", root + "/prefix/share/zek", root + "/prefix/bin/zek", root + "/decoy"},
        {"PATH", root + "/loose", root + "/bin/zek", root + "/bin"},
    };
    for (const Layout& l : layouts) {
        placeScripts(l.scripts);
        writeStandIn(l.program);
    }
    for (const std::string shell : {"bash", "zsh", "fish"}) {
        if (runShell("command -v " + shell + " >/dev/null") != 0) {
            std::cout << "skipping " << shell << ": not installed\n";
            continue;
        }
        for (const Layout& l : layouts) {
            SCOPED_TRACE(shell + " from " + l.name);
            EXPECT_EQ(follow(shell, l.scripts, l.pathDir, root + "/the target", 0), "0 " + root + "/the target");
            EXPECT_EQ(follow(shell, l.scripts, l.pathDir, "-", 1), "1 " + root + "/start");
            EXPECT_EQ(follow(shell, l.scripts, l.pathDir, "-", 3), "3 " + root + "/start");
            EXPECT_TRUE(fs::is_empty(root + "/tmp")) << "the temporary file stays behind";
        }
    }
}

// Sourced by a relative path, the clone's zek is still found after the shell
// has moved elsewhere.
TEST_F(ShellFunctionTest, ARelativeSourceStillFindsTheClonesProgram)
{
    placeScripts(root + "/clone/scripts/shell");
    writeStandIn(root + "/clone/build/zek");
    for (const std::string shell : {"bash", "zsh"}) {
        if (runShell("command -v " + shell + " >/dev/null") != 0) continue;
        SCOPED_TRACE(shell);
        std::string out;
        runShell("cd " + shellQuote(root + "/clone") + " && PATH=" + shellQuote(root + "/decoy") + ":$PATH TMPDIR=" +
                     shellQuote(root + "/tmp") + " " + shell + " -c " +
                     shellQuote(". scripts/shell/zek.bash; cd ../start; zek " + shellQuote(root + "/the target") +
                                " 0; echo $? $PWD"),
                 &out);
        EXPECT_EQ(out, "0 " + root + "/the target\n");
    }
}

}  // namespace
