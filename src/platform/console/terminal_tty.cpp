// Writing to the terminal, its size and the sequence that leaves it as it was.
#include "platform/console/terminal_tty.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/console/terminal_codes.h"
#include "platform/console/terminal_render.h"

TerminalTty tty;

// The coarse clock (a few milliseconds of resolution) is enough for the flush
// interval and the Esc timeout, and costs a fraction of the precise one: it is
// read several times per file while a search runs.
long long ttyNowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void ttyWrite(const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;   // the terminal is gone
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void ttyWrite(const std::string& s) { ttyWrite(s.data(), s.size()); }

bool ttyReadSize(int* cols, int* rows)
{
    struct winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    *cols = ws.ws_col;
    *rows = ws.ws_row;
    return true;
}

namespace {

void appendDecimal(char* buf, size_t* len, int n)   // usable in a signal handler
{
    char digits[12];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && k < 11);
    while (k > 0) buf[(*len)++] = digits[--k];
}

static_assert(TTY_LEAVING_SIZE >= TERMINAL_RESTORE_MAX + 2 + 11 + 3 + 2 + 3);

}  // namespace

size_t ttyLeaving(char* buf)
{
    const char* restore = terminalCodes->restore;
    size_t len = strlen(restore);
    memcpy(buf, restore, len);
    int row = terminalRowBelowDrawn(tty.rows);
    int rows = tty.rows > 0 ? tty.rows : 1;
    buf[len++] = '\x1b';
    buf[len++] = '[';
    appendDecimal(buf, &len, row <= rows ? row : rows);
    memcpy(buf + len, ";1H", 3);
    len += 3;
    if (row > rows) {   // the bottom row is drawn: a new line scrolls it up
        memcpy(buf + len, "\r\n", 2);
        len += 2;
    }
    const char* below = terminalCodes->clearBelow;
    size_t belowLen = strlen(below);
    memcpy(buf + len, below, belowLen);
    return len + belowLen;
}

void ttyLost()
{
    ttyWrite(terminalCodes->restore, strlen(terminalCodes->restore));
    tcsetattr(STDIN_FILENO, TCSANOW, &tty.savedModes);
    signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
    _exit(128 + SIGHUP);
}
