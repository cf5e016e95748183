// Pieces several test files share beside the ZekTest fixture.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

// A fixture with a temporary host directory `root` of its own, removed with
// all in it at the end; `prefix` names it under /tmp.
class TempDirTest : public ::testing::Test {
protected:
    explicit TempDirTest(const std::string& prefix = "zektest") : prefix(prefix) {}
    std::string root;

    void SetUp() override;
    void TearDown() override;

private:
    std::string prefix;
};

// Creates a fresh directory /tmp/PREFIX.XXXXXX; its path, or empty when it
// cannot be made.
std::string makeTempDir(const std::string& prefix);

// `text` as one word for /bin/sh.
std::string shellQuote(const std::string& text);

// Success when zek-lha lists the committed fixture `fixture`; else a failure
// with its exit status and output, so that a broken archiver fails the tests
// that need it.
::testing::AssertionResult archiverListsFixture(const std::string& fixture);

// Enters host directory `hostDir` and sets the platform up as the program
// does; a failure fails the test (a fatal failure of the caller's).
void startHost(const std::string& hostDir);

// The lines of `text`, each without its '\n'.
std::vector<std::string> lines(const std::string& text);
// `v` in order.
std::vector<std::string> sorted(std::vector<std::string> v);

// What the real program did in pipe mode.
struct Piped {
    int code;
    std::string out, err;
};
// The real program in pipe mode from host directory `dir`: `env` (NAME=VALUE
// words) in front, `args` as shell words, standard input from /dev/null,
// standard error gathered through the file `errFile`.
Piped runPiped(const std::string& dir, const std::string& args, const std::string& env,
               const std::string& errFile);

// Starts `binary` with `args` in host directory `dir`, its standard input,
// output and error on /dev/null; `inChild` runs in the child just before
// (to set its environment). Its process id.
pid_t startQuietly(const std::string& binary, const std::vector<std::string>& args, const std::string& dir,
                   const std::function<void()>& inChild = {});
// Waits for process `pid`: its exit code, or 128 and the signal that ended it.
int exitStatusOf(pid_t pid);

// The whole of a host file, as bytes; empty when it cannot be read.
std::string readHostFile(const std::string& path);

// ZekTest with the platform set up as the program sets it up, from C:\.
class ZekHostTest : public ZekTest {
protected:
    void SetUp() override;
};

// The arguments `zek ARGS` as the core gets them: UTF-8 converted as the host
// converts them. The object keeps them alive.
class CoreArgs {
public:
    explicit CoreArgs(const std::vector<std::string>& args);
    int argc() const { return static_cast<int>(storage.size()); }
    char** argv() const { return core; }

private:
    std::vector<std::string> storage;
    std::vector<char*> pointers;
    char** core = nullptr;
};

using Entries = std::vector<std::pair<std::string, std::string>>;   // directory, entry (UTF-8)

// What the result store holds after a run.
Entries storedEntries();

// Sets the character conversion up as under LC_ALL=C (a C locale counts as
// UTF-8), leaving LC_ALL as it was.
void charsetInitInCLocale();

// The work area as a run leaves it between archives: nothing in `tmpHost`
// but empty private directories of runs (".zek-run.*") and the catalogue.
bool workAreaIdle(const std::string& tmpHost);
// `dir` is `rest` ("/$ZEK", "/$ZEK/$ZEK", ...) inside a run's private
// directory in `tmpHost`.
bool isPrivateWorkDir(const std::string& dir, const std::string& tmpHost, const std::string& rest);
