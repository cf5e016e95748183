// Runs the real program in-process against the headless console, with a
// temporary directory mapped as drives C: and D:.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/headless.h"

class ZekTest : public ::testing::Test {
protected:
    std::string root;   // the temporary directory of this test
    std::string cDir;   // host directory of C:
    std::string dDir;   // host directory of D:

    void SetUp() override;
    void TearDown() override;

    // Runs zek with the arguments (UTF-8, converted as the host converts them)
    // from host directory `cwd` (default: C:\). Returns the exit code; a key
    // script that runs out fails the test and gives -2.
    int run(const std::vector<std::string>& args, const std::string& cwd = "");

    // Files under the root of C: (paths with '/').
    void writeFile(const std::string& relPath, const std::string& content);
    std::string readFile(const std::string& relPath);
    void makeDir(const std::string& relPath);
    bool exists(const std::string& relPath);
    // Copies a committed fixture archive into C:.
    void copyFixture(const std::string& fixture, const std::string& relPath);

    std::string row(int r) { return headlessRowUtf8(r); }
    std::string screen() { return headlessScreenUtf8(); }
    std::string hostInitError;   // the message when the platform refused to start
};

// Runs a shell command, returns its exit status; output to *out when given.
int runShell(const std::string& command, std::string* out = nullptr);
