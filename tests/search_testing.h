// Helpers shared by the search tests: runs that end at a key wait on purpose,
// the keys that leave the selection screen, the result file.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "harness.h"
#include "platform/host/host.h"
#include "test_support.h"

// Esc, Enter at the quit confirmation, Esc at the final prompt: leaves the
// selection screen without a change of directory.
inline const std::string LEAVE_SELECTION = "\x1b\r\x1b";

class SearchTest : public ZekTest {
protected:
    // Like run(), but a wait for a key the script lacks is the intended end:
    // returns -2 and the screen stays as it was at that wait.
    int runUntilWait(const std::vector<std::string>& args, const std::string& cwd = "")
    {
        std::string dir = cwd.empty() ? cDir : cwd;
        if (chdir(dir.c_str()) != 0) return -1;
        hostInitError.clear();
        if (hostInit(&hostInitError) != 0) return 1;
        CoreArgs argv(args);
        try {
            zekMain(argv.argc(), argv.argv());
        } catch (const HeadlessExit& e) {
            return e.code;
        } catch (const HeadlessScriptEnd&) {
            return -2;
        }
    }

    // Enter answers the start prompt, and an Esc is typed once the screen
    // shows `shown` (UTF-8): the search sees it at its next key poll.
    void startThenEscOnceShown(const std::string& shown)
    {
        headlessKeys("\r");
        headlessTypeAheadOnceShown("\x1b", shown);
    }

    std::string resultFileText() { return readFile("TMP/ZEK.DAT"); }

    // The exit code after LEAVE_SELECTION was queued and the selection screen
    // opened: 1. Every key must have been read.
    int leftSelectionCode()
    {
        EXPECT_EQ(headlessKeysLeft(), 0) << "the selection screen did not take its keys";
        return 1;
    }

    // The row (1-based) whose text is `text`, or 0.
    int findRow(const std::string& text)
    {
        for (int r = 1; r <= 25; ++r)
            if (row(r) == text) return r;
        return 0;
    }

    // A file for each name, empty, in directory `dir` of C:.
    void writeFiles(const std::string& dir, const std::vector<std::string>& names)
    {
        for (const auto& n : names) writeFile(dir + "/" + n, "");
    }
};

// The names F0000.TXT, F0001.TXT, ... of `count` files.
inline std::vector<std::string> numberedNames(int count)
{
    std::vector<std::string> names;
    char name[16];
    for (int i = 0; i < count; ++i) {
        snprintf(name, sizeof name, "F%04d.TXT", i);
        names.push_back(name);
    }
    return names;
}

inline std::string repeat(char c, size_t n) { return std::string(n, c); }

// A pattern row of the status screen: the name in columns 8 to 15, the
// extension from column 30.
inline std::string patternRow(const std::string& name, const std::string& ext)
{
    std::string r = "       " + name;
    r.resize(15, ' ');
    r += repeat(' ', 14) + ext;
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}
