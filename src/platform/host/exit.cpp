// Leaving the program: the directory chosen on leaving goes to ZEK_CD_FILE,
// for a shell function that changes into it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console/console_backend.h"
#include "platform/files/drives.h"
#include "platform/host/exit.h"
#include "platform/files/files.h"
#include "platform/files/line_files.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "platform/work_area/work_area.h"

namespace {

bool leaveMarked = false;
std::string problem;

// Written whenever ZEK_CD_FILE is set: the directory when one was chosen,
// else nothing, so a stale directory of an earlier run is never used.
void writeCdFile()
{
    const char* file = getenv("ZEK_CD_FILE");
    if (!file || !*file) return;
    int fd = openForWriting(file, true, false, 0600);
    if (fd < 0) return;
    const DriveEntry* entry = driveEntry(currentDrive());
    if (leaveMarked && entry) {
        std::string dir = hostPathOf(currentDrive(), entry->cur);
        const char* p = dir.data();
        size_t left = dir.size();
        while (left > 0) {
            ssize_t n = write(fd, p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    close(fd);
}

}  // namespace

void exitReset()
{
    leaveMarked = false;
    problem.clear();
}

void exitNoteProblem(const std::string& text)
{
    if (problem.empty()) problem = text;
}

void dosMarkLeaveDirectory() { leaveMarked = true; }

void dosExit(int code)
{
    lineFilesOnSignal();   // a run that ends with the catalogue open keeps what it gathered
    writeCdFile();
    workAreaFinish();
    consoleEnding(code);
    consoleShutdown();
    if (!problem.empty()) fprintf(stderr, "zek: %s\n", withoutControls(problem).c_str());
    exit(code);
}
