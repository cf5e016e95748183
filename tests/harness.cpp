/*
 * Gives each test a temporary directory laid out as two drives and runs the program through
 * zekMain inside the test process. SetUp saves the environment before changing it and TearDown
 * puts it back; in between, the file helpers work on paths below cDir. ZekTest::run turns the
 * exceptions that end a headless session into return codes, while runShell uses a child process
 * instead.
 */
#include "harness.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/driver.h"
#include "platform/host/host.h"
#include "test_support.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

// The environment as the test found it, put back by TearDown so that a later
// test in the same process never sees the drives of a deleted directory.
std::vector<std::string> savedEnvironment;

void saveEnvironment()
{
    savedEnvironment.clear();
    // The strings are copied because later setenv calls change the array; environ itself can be
    // null, as after clearenv.
    for (char** e = environ; e && *e; e++) savedEnvironment.emplace_back(*e);
}

void restoreEnvironment()
{
    // Clearing first drops variables the test added, which setting the saved ones again would
    // leave behind.
    clearenv();
    for (const std::string& entry : savedEnvironment) {
        // The first '=' ends the name, so "A=b=c" restores A as "b=c".
        size_t eq = entry.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
    }
}

}  // namespace

void ZekTest::SetUp()
{
    saveEnvironment();
    root = makeTempDir("zektest");
    // A failed assertion returns from SetUp here; with an empty root the paths below would become
    // "/c" and "/d".
    ASSERT_FALSE(root.empty()) << "cannot create a temporary directory";
    cDir = root + "/c";
    dDir = root + "/d";
    fs::create_directories(cDir + "/TMP");
    fs::create_directories(dDir);
    fs::create_directories(root + "/home");
    setenv("ZEK_DRIVES", ("C=" + cDir + ";D=" + dDir).c_str(), 1);
    setenv("TMP", "C:\\TMP", 1);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("ZEK_LHA", ZEK_LHA_BINARY, 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    for (const char* v : {"ZEKS", "ZEKP", "ZEKD", "LHA", "LHARC", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                          "COMSPEC", "ZEK_CD_FILE", "ZEK_ARCHIVES"})
        unsetenv(v);
    headlessStart(25, 3);
    // In-process runs keep their work directories where the tests look for
    // them, TMP\$ZEK; the tests of the private work area undo this.
    workAreaForceRunDir(cDir + "/TMP");
}

void ZekTest::TearDown()
{
    // A run leaves the process inside the tree, so step out before deleting it.
    if (chdir("/") != 0) perror("chdir");
    workAreaForceRunDir("");
    std::error_code ec;
    fs::remove_all(root, ec);
    restoreEnvironment();
}

int ZekTest::run(const std::vector<std::string>& args, const std::string& cwd)
{
    std::string dir = cwd.empty() ? cDir : cwd;
    if (chdir(dir.c_str()) != 0) {
        ADD_FAILURE() << "cannot enter " << dir;
        return -1;
    }
    hostInitError.clear();
    if (hostInit(&hostInitError) != 0) return 1;
    std::vector<std::string> storage{"zek"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once storage is complete, since growing it could move the strings.
    // The closing null is not counted: one argument gives a count of 2 and three pointers.
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    char** coreArgv = hostCoreArgs(static_cast<int>(storage.size()), argv.data());
    try {
        zekMain(static_cast<int>(storage.size()), coreArgv);
    } catch (const HeadlessExit& e) {
        return e.code;
    } catch (const HeadlessScriptEnd& e) {
        ADD_FAILURE() << "the program waited for a key that the script does not hold; screen:\n"
                      << e.screen;
        return -2;
    }
}

void ZekTest::writeFile(const std::string& relPath, const std::string& content)
{
    fs::path p = fs::path(cDir) / relPath;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the content is written out
    // before the caller goes on.
    std::ofstream(p, std::ios::binary) << content;
}

std::string ZekTest::readFile(const std::string& relPath) { return readHostFile(cDir + "/" + relPath); }

void ZekTest::makeDir(const std::string& relPath) { fs::create_directories(fs::path(cDir) / relPath); }

bool ZekTest::exists(const std::string& relPath)
{
    // lstat does not follow links, so a dangling symlink counts as existing.
    struct stat st;
    return lstat((fs::path(cDir) / relPath).c_str(), &st) == 0;
}

void ZekTest::copyFixture(const std::string& fixture, const std::string& relPath)
{
    fs::path p = fs::path(cDir) / relPath;
    fs::create_directories(p.parent_path());
    fs::copy_file(fs::path(ZEK_FIXTURES) / fixture, p, fs::copy_options::overwrite_existing);
}

int runShell(const std::string& command, std::string* out)
{
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = pclose(p);
    if (out) *out = text;
    // A shell that exits with 3 gives 3; one killed by a signal gives -1, as a failed popen does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
