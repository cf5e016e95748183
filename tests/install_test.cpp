// Installation: `cmake --install` puts the program, its archiver, the manual
// page and the shell functions in place, and nothing else; the installed
// program runs and finds the installed archiver beside itself.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "harness.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;

const std::string BUILD_DIR = fs::path(ZEK_BINARY).parent_path().string();

class InstallTest : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        root = makeTempDir("zekinstall");
        ASSERT_FALSE(root.empty()) << "cannot create a temporary directory";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Installs the build tree; `destdir` empty installs straight under `prefix`.
    // Returns the directory the files land in.
    std::string install(const std::string& destdir, const std::string& prefix)
    {
        std::string out;
        std::string command = (destdir.empty() ? "" : "DESTDIR=" + shellQuote(destdir) + " ") +
                              shellQuote(ZEK_CMAKE_COMMAND) + " --install " + shellQuote(BUILD_DIR) +
                              " --prefix " + shellQuote(prefix) + " 2>&1";
        EXPECT_EQ(runShell(command, &out), 0) << out;
        return destdir + prefix;
    }

    static std::set<std::string> filesUnder(const std::string& dir)
    {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (!e.is_directory()) names.insert(fs::relative(e.path(), dir).string());
        return names;
    }
};

// Exactly the user's files, under both ways of choosing where: a package's
// DESTDIR with the usual prefix, and a prefix of the user's own. No test or
// benchmark program and no sanitizer build of the archiver comes along.
TEST_F(InstallTest, InstallsTheProgramItsArchiverTheManualAndTheShellFunctions)
{
    const std::set<std::string> expected = {
        "bin/zek", "bin/zek-lha", "share/man/man1/zek.1", "share/zek/zek.bash", "share/zek/zek.fish",
        "share/zek/ZEK.CFG",
    };
    const struct {
        std::string destdir, prefix;
    } cases[] = {
        {root + "/dest", "/usr/local"},
        {"", root + "/home/me/.local"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destdir + c.prefix);
        std::string at = install(c.destdir, c.prefix);
        EXPECT_EQ(filesUnder(at), expected);
        for (const char* program : {"bin/zek", "bin/zek-lha"})
            EXPECT_EQ(access((at + "/" + program).c_str(), X_OK), 0) << program;
        // The page names the shell functions where this prefix puts them, and
        // they know the zek of this install; otherwise both are as written.
        auto replaced = [](std::string text, const std::string& from, const std::string& to) {
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
            return text;
        };
        std::string page = readHostFile(std::string(ZEK_SOURCE_DIR) + "/doc/zek.1");
        ASSERT_NE(page.find("/usr/local/share/zek/zek.bash"), std::string::npos);
        EXPECT_EQ(readHostFile(at + "/share/man/man1/zek.1"), replaced(page, "/usr/local/share/zek", c.prefix + "/share/zek"));
        EXPECT_EQ(readHostFile(at + "/share/zek/zek.bash"),
                  replaced(readHostFile(std::string(ZEK_SOURCE_DIR) + "/scripts/shell/zek.bash"), "_zek_installed=\"\"",
                           "_zek_installed=\"" + c.prefix + "/bin/zek\""));
        EXPECT_EQ(readHostFile(at + "/share/zek/ZEK.CFG"), readHostFile(std::string(ZEK_SOURCE_DIR) + "/share/zek/ZEK.CFG"));
    }
}

// The fish function copied into ~/.config/fish/functions, as the README says,
// runs the zek of the install it came from though its bin is not on PATH.
TEST_F(InstallTest, ACopiedFishFunctionFindsTheInstalledProgram)
{
    if (runShell("command -v fish >/dev/null 2>&1") != 0) GTEST_SKIP() << "fish is not installed";
    std::string prefix = install("", root + "/prefix");
    fs::create_directories(root + "/home/.config/fish/functions");
    fs::copy_file(prefix + "/share/zek/zek.fish", root + "/home/.config/fish/functions/zek.fish");
    std::string out;
    EXPECT_EQ(runShell("env HOME=" + shellQuote(root + "/home") + " PATH=/usr/bin:/bin fish --no-config -c " +
                           shellQuote("source " + root + "/home/.config/fish/functions/zek.fish; zek --version") +
                           " 2>&1",
                       &out),
              0)
        << out;
    EXPECT_EQ(out.rfind("zek ", 0), 0u) << out;
}

// ./run on a fresh clone builds what it runs, zek and its archiver, and no
// test or benchmark program; it then runs zek.
TEST_F(InstallTest, RunOnAFreshCloneBuildsOnlyTheProgramAndItsArchiver)
{
    const std::string src = ZEK_SOURCE_DIR;
    const std::string clone = root + "/clone";
    fs::create_directories(clone);
    // The files a clone of this tree holds, as they are now.
    std::string out;
    if (runShell("git -C " + shellQuote(src) + " rev-parse --is-inside-work-tree >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the sources are not a git work tree";
    ASSERT_EQ(runShell("cd " + shellQuote(src) + " && git ls-files -z --cached --others --exclude-standard | " +
                           "tar --null --ignore-failed-read -cf - -T - 2>/dev/null | tar -xf - -C " + shellQuote(clone),
                       &out),
              0)
        << out;
    ASSERT_TRUE(fs::exists(clone + "/run"));
    ASSERT_FALSE(fs::exists(clone + "/build"));
    std::string version, expected;
    // The build takes as many jobs as nproc says, and nproc takes OMP_NUM_THREADS:
    // the clone builds with the jobs CTest counts this test as.
    ASSERT_EQ(runShell("OMP_NUM_THREADS=" + std::to_string(ZEK_CLONE_BUILD_JOBS) + " " + shellQuote(clone + "/run") +
                           " --version 2>&1",
                       &version),
              0)
        << version;
    ASSERT_EQ(runShell(shellQuote(ZEK_BINARY) + " --version", &expected), 0);
    EXPECT_EQ(version, expected);
    std::set<std::string> programs;
    for (const auto& e : fs::recursive_directory_iterator(clone + "/build"))
        if (e.is_regular_file() && access(e.path().c_str(), X_OK) == 0 && e.path().extension() == "" &&
            e.path().string().find("/CMakeFiles/") == std::string::npos)
            programs.insert(fs::relative(e.path(), clone + "/build").string());
    EXPECT_EQ(programs, (std::set<std::string>{"zek", "zek-lha"}));
}

// The page formats without a warning and covers what a user looks up: every
// section, every setting the program reads, every exit code.
TEST_F(InstallTest, ManualPageFormats)
{
    if (runShell("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
    std::string page = install(root + "/dest", "/usr") + "/share/man/man1/zek.1";
    std::string text;
    ASSERT_EQ(runShell("LC_ALL=C.UTF-8 MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -l " +
                           shellQuote(page) + " 2>" + shellQuote(root + "/warnings") + " | col -b",
                       &text),
              0);
    EXPECT_EQ(readHostFile(root + "/warnings"), "");
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "PIPE MODE", "FILES",
                                "ENVIRONMENT", "EXIT STATUS", "EXAMPLES", "SHELL INTEGRATION"})
        EXPECT_NE(text.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
    for (const char* word : {"TMP", "ZEKS", "ZEKP", "ZEKD", "PATH", "LHA", "LHARC", "COMSPEC", "ZEK_DRIVES",
                             "ZEK_LHA", "ZEK_CD_FILE", "LC_CTYPE", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                             "ZEK.CFG", "ZEK.DAT", "ZEK-FILENAME", "$ZEK"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    std::string status = text.substr(text.find("\nEXIT STATUS\n"));
    for (const char* code : {"0", "1", "2", "3", "4", "128+N"}) {
        std::string tag = std::string("\n       ") + code;
        EXPECT_TRUE(status.find(tag + " ") != std::string::npos || status.find(tag + "\n") != std::string::npos)
            << code;
    }
    // The version on the page is the program's.
    std::string version;
    ASSERT_EQ(runShell(shellQuote(ZEK_BINARY) + " --version", &version), 0);
    std::string th = readHostFile(page).substr(0, readHostFile(page).find('\n'));
    EXPECT_NE(th.find("\"" + version.substr(0, version.find(' ', 4)) + "\""), std::string::npos)
        << th << " / " << version;
}

// The installed program, run from its installed shell function with nothing of
// the build tree on PATH and no ZEK_LHA: it looks into an archive with the
// archiver installed beside it, and the shell follows it into the directory
// chosen on leaving.
TEST_F(InstallTest, InstalledProgramFindsItsArchiverAndTheShellFollowsIt)
{
    std::string prefix = install("", root + "/prefix");
    std::string version;
    EXPECT_EQ(runShell(shellQuote(prefix + "/bin/zek") + " --version", &version), 0);
    EXPECT_EQ(version.rfind("zek ", 0), 0u) << version;

    fs::create_directories(root + "/c/BIN");
    fs::create_directories(root + "/c/TMP");
    fs::create_directories(root + "/home");
    fs::create_directories(root + "/tmpdir");
    fs::copy_file(std::string(ZEK_FIXTURES) + "/TOOLS.LZH", root + "/c/BIN/TOOLS.LZH");
    std::ofstream(root + "/t.sh") << ". " << shellQuote(prefix + "/share/zek/zek.bash")
                                  << "\nzek /L 'C:\\BIN' READ.TXT\necho \"status=$? pwd=$PWD\"\n";
    TmuxSession s("bash --norc --noprofile " + shellQuote(root + "/t.sh"),
                  {"PATH=" + prefix + "/bin:/usr/bin:/bin", "ZEK_DRIVES=C=" + root + "/c", "TMP=C:\\TMP",
                   "HOME=" + root + "/home", "TMPDIR=" + root + "/tmpdir", "LC_ALL=C.UTF-8", "ZEK_LHA",
                   "ZEKS", "ZEKP", "ZEKD", "ZEK_CD_FILE", "COMSPEC", "XDG_CONFIG_HOME", "XDG_STATE_HOME"},
                  root + "/c");
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("開始しますか？"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("TOOLS.LZH    >READ.TXT"));
    ASSERT_TRUE(s.waitFor("PATH:C:\\BIN"));
    s.sendKey("Escape");
    ASSERT_TRUE(s.waitFor("終了しますか？"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("カレント変更終了？：C:\\BIN"));
    s.sendText("x");
    ASSERT_TRUE(s.waitFor("status=0 pwd=" + root + "/c/BIN"));
    EXPECT_TRUE(fs::is_empty(root + "/c/TMP"));
}

}  // namespace
