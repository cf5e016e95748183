// Shared set-up of the command runner tests: the core started in-process on
// the harness drives, a command interpreter and an archiver that log how they
// were called, and helpers that build entry texts.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command/command.h"
#include "console/console.h"
#include "core/directories.h"
#include "core/result_store.h"
#include "core/selection.h"
#include "driver/driver.h"
#include "harness.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "test_support.h"

class CommandTest : public ZekTest {
protected:
    std::string shellLog;   // one line per command line the interpreter got
    std::string lhaLog;     // one line per archiver call: "cwd|arg|arg..."

    void SetUp() override
    {
        ZekTest::SetUp();
        shellLog = root + "/shell.log";
        lhaLog = root + "/lha.log";
        writeScript(root + "/logsh",
                    "#!/bin/sh\n"
                    "printf '%s\\n' \"$2\" >> \"$ZEK_TEST_SHELL_LOG\"\n"
                    "exec /bin/sh -c \"$2\"\n");
        // With ZEK_TEST_FAKE_LHA set, "e SW ARCHIVE MEMBER" only writes MEMBER,
        // naming the archive it came from.
        writeScript(root + "/loglha",
                    "#!/bin/sh\n"
                    "{ printf '%s|LHA=%s' \"$(pwd -P)\" \"$LHA\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; echo; }"
                    " >> \"$ZEK_TEST_LHA_LOG\"\n"
                    "if [ -n \"$ZEK_TEST_FAKE_LHA\" ]; then\n"
                    "  [ \"$1\" = e ] && [ -f \"$3\" ] || exit 1\n"
                    "  if [ \"$4\" = \"$ZEK_TEST_LHA_FAIL\" ]; then echo \"$4: CRC error\"; exit 2; fi\n"
                    "  printf '%s from %s\\n' \"$4\" \"${3##*/}\" > \"${4##*[\\\\/]}\"\n"
                    "  exit 0\n"
                    "fi\n"
                    "exec \"$ZEK_TEST_REAL_LHA\" \"$@\"\n");
        setenv("COMSPEC", (root + "/logsh").c_str(), 1);
        setenv("ZEK_TEST_SHELL_LOG", shellLog.c_str(), 1);
        setenv("ZEK_TEST_LHA_LOG", lhaLog.c_str(), 1);
        setenv("ZEK_TEST_REAL_LHA", ZEK_LHA_BINARY, 1);
        setenv("ZEK_LHA", (root + "/loglha").c_str(), 1);
    }

    void TearDown() override
    {
        // Whatever a test left unreadable must not stop the clean-up.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root, std::filesystem::directory_options::skip_permission_denied, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            chmod(it->path().c_str(), 0755);
        for (const char* v : {"COMSPEC", "ZEK_TEST_SHELL_LOG", "ZEK_TEST_LHA_LOG", "ZEK_TEST_REAL_LHA", "ZEK_TEST_FAKE_LHA",
                              "ZEK_TEST_LHA_FAIL"})
            unsetenv(v);
        ZekTest::TearDown();
    }

    static void writeScript(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), 0755);
    }

    // The state the start-up and the selection screen leave before a command:
    // started in C:\, TMP=C:\TMP, results shown.
    void startCore(const std::string& startHostDir = "")
    {
        ASSERT_NO_FATAL_FAILURE(startHost(startHostDir.empty() ? cDir : startHostDir));
        resetState();
        resultStore.haveResults = 1;
        listRows = 21;
        ASSERT_EQ(dosGetCurDir(0, directories.startDir, sizeof directories.startDir), 0);
        strcpy(directories.tmpDir, "C:\\TMP");
        strcpy(directories.tmpDriveDir, "C:\\");
        strcpy(directories.pathDriveDir, directories.startDir);
        strcpy(savedLha, "LHA=");
        strcpy(savedLharc, "LHARC=");
        dosPutEnv("LHA=");
        dosPutEnv("LHARC=");
    }

    // Runs `command` on an entry as the selection screen does. `keys` are typed
    // into the editor; one more key answers the pause after the command.
    // Returns false when the program waited for a key the script lacks.
    bool runOn(const std::string& entry, const std::string& dir, int level, const std::string& command,
               const std::string& keys = "\r", bool pause = true)
    {
        snprintf(selection.selectedEntry, sizeof selection.selectedEntry, "%s", entry.c_str());
        snprintf(selection.selectedDir, sizeof selection.selectedDir, "%s", dir.c_str());
        selection.chainLevel = level;
        headlessKeys(keys + (pause ? " " : ""));
        try {
            runCommand(command.c_str());
        } catch (const HeadlessScriptEnd& e) {
            ADD_FAILURE() << "waited for a key the script lacks; screen:\n" << e.screen;
            return false;
        }
        return true;
    }

    static std::string rtrim(std::string s)
    {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    static std::vector<std::string> logLines(const std::string& path)
    {
        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::vector<std::string> shellLines() { return logLines(shellLog); }
    std::vector<std::string> lhaCalls() { return logLines(lhaLog); }

    std::string curDirOf(int drive)
    {
        char path[DOS_PATH_SIZE];
        if (dosGetCurDir(drive, path, sizeof path) != 0) return "?";
        return path;
    }

    bool screenHas(const std::string& text) { return screen().find(text) != std::string::npos; }
};

// An entry text as the search records it: every component but the last
// filled to 13 columns (a longer one whole), joined by '>'.
inline std::string entryOf(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); i++) {
        std::string name = names[i];
        if (i + 1 < names.size()) {
            if (name.size() < 13) name.resize(13, ' ');
            name += '>';
        } else if (names.size() == 1 && name.size() < 13) {
            name.resize(13, ' ');
        }
        text += name;
    }
    return text;
}
