// Leaving the program: the directory chosen on leaving goes to ZEK_CD_FILE,
// for a shell function that changes into it.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process/archiver_child.h"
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

size_t hostTerminalColumns(int fd)
{
    struct winsize ws;
    if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col <= 20) return 0;
    return ws.ws_col;
}

std::string hostBreakAtBlanks(const std::string& text, size_t width, bool cp932)
{
    // CP932 bytes are columns (a double-byte character takes two); UTF-8 is
    // counted a character a column, near enough for English messages.
    auto columnsOf = [cp932, &text](size_t from, size_t to) {
        if (cp932) return to - from;
        size_t n = 0;
        for (size_t i = from; i < to; i++)
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) n++;
        return n;
    };
    const std::string indent = "  ";
    std::string out;
    size_t column = 0;
    size_t i = 0;
    for (bool first = true;; first = false) {
        size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        size_t word = columnsOf(i, end);
        // A word too long for any line is left where it is: a break would gain nothing.
        if (!first && word > 0 && column > indent.size() && column + 1 + word > width &&
            indent.size() + word <= width) {
            out += '\n';
            out += indent;
            column = indent.size();
        } else if (!first) {
            out += ' ';
            column++;
        }
        out.append(text, i, end - i);
        column += word;
        if (end == text.size()) break;
        i = end + 1;
    }
    return out;
}

void hostPrintError(const std::string& text)
{
    std::string line = "zek: " + withoutControls(text);
    if (size_t columns = hostTerminalColumns(STDERR_FILENO)) line = hostBreakAtBlanks(line, columns - 1, false);
    line += '\n';
    fputs(line.c_str(), stderr);
}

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
    archiverFinish();
    workAreaFinish();
    consoleEnding(code);
    consoleShutdown();
    if (!problem.empty()) hostPrintError(problem);
    exit(code);
}
