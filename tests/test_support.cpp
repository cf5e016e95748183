/*
 * Gives the tests their surroundings: temporary directories, host files, runs of the real program
 * and a platform started inside the test process. Programs are run either through a shell command
 * line, with paths passed through shellQuote, or by fork and exec, where exitStatusOf collects the
 * result. The fixtures build on these pieces, and starting the host changes the working directory
 * of the whole test process.
 */
#include "test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/result_store.h"
#include "platform/host/charset.h"
#include "platform/host/host.h"

namespace fs = std::filesystem;

std::string makeTempDir(const std::string& prefix)
{
    std::string tmpl = "/tmp/" + prefix + ".XXXXXX";
    // mkdtemp replaces the X's in place, so `tmpl` holds the finished path when it succeeds.
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    // A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives
    // "a", "" and "b".
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

Piped runPiped(const std::string& dir, const std::string& args, const std::string& env, const std::string& errFile)
{
    Piped r;
    // `env` stands after the cd, so it applies to the program alone. The error file is opened
    // after the cd too but read back from the test's own directory, so its path should be
    // absolute.
    r.code = runShell("cd " + shellQuote(dir) + " && " + env + " " + shellQuote(ZEK_BINARY) + " " + args +
                          " </dev/null 2>" + shellQuote(errFile),
                      &r.out);
    r.err = readHostFile(errFile);
    return r;
}

pid_t startQuietly(const std::string& binary, const std::vector<std::string>& args, const std::string& dir,
                   const std::function<void()>& inChild)
{
    pid_t pid = fork();
    if (pid == 0) {
        // The child leaves by _exit, so the test process's exit handlers and unflushed output are
        // not run a second time. 126 and 127 follow the shell's convention.
        if (chdir(dir.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; fd++) dup2(null, fd);
        if (inChild) inChild();
        std::string name = fs::path(binary).filename().string();
        // The pointers refer to `name` and `args`, which live until execv replaces the process;
        // the list has to end in a null pointer.
        std::vector<char*> argv{name.data()};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int exitStatusOf(pid_t pid)
{
    int status;
    waitpid(pid, &status, 0);
    // A process ended by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string shellQuote(const std::string& text)
{
    std::string q = "'";
    // A quote inside the word closes it, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

::testing::AssertionResult archiverListsFixture(const std::string& fixture)
{
    std::string out;
    const std::string path = std::string(ZEK_FIXTURES) + "/" + fixture;
    int status = runShell(shellQuote(ZEK_LHA_BINARY) + " l " + shellQuote(path) + " 2>&1", &out);
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "zek-lha cannot list " << fixture << " (exit " << status << "):\n"
                                         << out;
}

void TempDirTest::SetUp()
{
    root = makeTempDir(prefix);
    ASSERT_FALSE(root.empty()) << "cannot create a temporary directory";
}

void TempDirTest::TearDown()
{
    std::error_code ec;
    // TearDown runs even when SetUp failed, hence the check for an empty root. The error code
    // keeps a failed removal from throwing.
    if (!root.empty()) fs::remove_all(root, ec);
}

void startHost(const std::string& hostDir)
{
    ASSERT_EQ(chdir(hostDir.c_str()), 0);
    std::string error;
    ASSERT_EQ(hostInit(&error), 0) << error;
}

std::string readHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void ZekHostTest::SetUp()
{
    // A fatal failure only returns from the function it happens in, so without this wrapper the
    // host would be started on a broken fixture.
    ASSERT_NO_FATAL_FAILURE(ZekTest::SetUp());
    startHost(cDir);
}

CoreArgs::CoreArgs(const std::vector<std::string>& args) : storage{"zek"}
{
    storage.insert(storage.end(), args.begin(), args.end());
    // Pointers are taken only once `storage` is complete, since growing it would move the strings.
    for (auto& s : storage) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    core = hostCoreArgs(argc(), pointers.data());
}

Entries storedEntries()
{
    Entries out;
    // The count is capped at MAX_RESULTS so that the loop stays within that limit.
    unsigned n = resultStore.entryCount < unsigned(MAX_RESULTS) ? resultStore.entryCount : unsigned(MAX_RESULTS);
    for (unsigned i = 0; i < n; i++)
        out.emplace_back(cp932ToUtf8(resultStore.entryDir[i] ? resultStore.entryDir[i] : ""),
                         cp932ToUtf8(resultStore.entryText[i] ? resultStore.entryText[i] : ""));
    return out;
}

void charsetInitInCLocale()
{
    const char* old = getenv("LC_ALL");
    // A copy is needed, because setenv may invalidate the pointer getenv returned.
    std::string saved = old ? old : "";
    setenv("LC_ALL", "C", 1);
    charsetInit();
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

bool workAreaIdle(const std::string& tmpHost)
{
    for (auto& e : std::filesystem::directory_iterator(tmpHost)) {
        std::string name = e.path().filename().string();
        if (name == "ZEK.DAT") continue;
        if (name.rfind(".zek-run.", 0) != 0 || !e.is_directory() || !std::filesystem::is_empty(e.path()))
            return false;
    }
    return true;
}

bool isPrivateWorkDir(const std::string& dir, const std::string& tmpHost, const std::string& rest)
{
    std::string head = tmpHost + "/.zek-run.";
    // The strict comparison demands at least one character between head and rest. With "/t" and
    // "/$ZEK", the path "/t/.zek-run.ab/$ZEK" leaves "ab"; a slash in that middle part would mean
    // a deeper directory.
    if (dir.size() <= head.size() + rest.size() || dir.compare(0, head.size(), head) != 0) return false;
    if (dir.compare(dir.size() - rest.size(), rest.size(), rest) != 0) return false;
    std::string middle = dir.substr(head.size(), dir.size() - head.size() - rest.size());
    return middle.find('/') == std::string::npos;
}
