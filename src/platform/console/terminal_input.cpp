// Keys from the terminal: what standard input brings goes through the key
// decoder into a queue; a cursor position report that was asked for is taken
// out of the input while it is awaited.
#include "platform/console/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "platform/host/charset.h"
#include "platform/console/keys.h"
#include "platform/platform.h"
#include "platform/console/terminal_codes.h"
#include "platform/console/terminal_tty.h"

namespace {

enum {
    ESC_TIMEOUT_MS = 50,
    REPORT_WAIT_MS = 500,    // for the terminal to say where its cursor is
    REPORT_LATE_MS = 5000,   // a report later than that is not looked for any more
};

KeyDecoder decoder;
std::deque<unsigned char> keyQueue;
long long lastInput = 0;

void decoded(const std::string& keys)
{
    for (unsigned char c : keys) keyQueue.push_back(c);
}

// A cursor position report (Esc [ row ; column R) is taken out of the input
// while one is awaited; everything else, typed before or after it, is keys.
bool reportAwaited = false;
bool reportCame = false;
int reportRow = 0, reportColumn = 0;
long long reportAskedAt = 0;
std::string reportHeld;   // the start of what may be the report

// Whether `p` is the start of a report (0), a whole one (1) or neither (-1).
int reportShape(const std::string& p)
{
    size_t i = 2, digits = 0;
    if (p.size() < 2) return 0;
    if (p[1] != '[') return -1;
    for (; i < p.size() && isdigit(static_cast<unsigned char>(p[i])); i++) digits++;
    if (digits > 5) return -1;
    if (i == p.size()) return 0;
    if (p[i] != ';' || digits == 0) return -1;
    digits = 0;
    for (i++; i < p.size() && isdigit(static_cast<unsigned char>(p[i])); i++) digits++;
    if (digits > 5) return -1;
    if (i == p.size()) return 0;
    return p[i] == 'R' && digits > 0 && i + 1 == p.size() ? 1 : -1;
}

void feedKeys(const std::string& bytes)
{
    std::string keys;
    keyDecoderFeed(&decoder, bytes, &keys);
    decoded(keys);
}

void releaseHeld()
{
    if (reportHeld.empty()) return;
    std::string held;
    held.swap(reportHeld);
    feedKeys(held);
}

void takeInput(const char* buf, size_t n, bool moreComing)
{
    if (reportAwaited && ttyNowMs() - reportAskedAt > REPORT_LATE_MS) {
        reportAwaited = false;
        releaseHeld();
    }
    if (!reportAwaited) {
        feedKeys(std::string(buf, n));
        return;
    }
    std::string keys;
    for (size_t i = 0; i < n; i++) {
        char c = buf[i];
        if (!reportAwaited || (reportHeld.empty() && c != '\x1b')) {
            keys += c;
            continue;
        }
        reportHeld += c;
        int shape = reportShape(reportHeld);
        // Not the report: its first byte was typed (an Esc in front of the
        // report); the rest may still start it.
        while (shape < 0) {
            keys += reportHeld[0];
            reportHeld.erase(0, 1);
            size_t start = reportHeld.find('\x1b');
            keys += reportHeld.substr(0, start);
            reportHeld.erase(0, start == std::string::npos ? reportHeld.size() : start);
            shape = reportHeld.empty() ? 0 : reportShape(reportHeld);
        }
        if (shape > 0) {
            sscanf(reportHeld.c_str() + 2, "%d;%d", &reportRow, &reportColumn);
            reportHeld.clear();
            reportAwaited = false;
            reportCame = true;
        }
    }
    feedKeys(keys);
    if (!moreComing) releaseHeld();   // a lone Esc typed meanwhile stays a key
}

void readInput(int timeoutMs)
{
    if (keyDecoderWaiting(&decoder)) {
        long long left = lastInput + ESC_TIMEOUT_MS - ttyNowMs();
        if (left <= 0) {
            std::string keys;
            keyDecoderTimeout(&decoder, &keys);
            decoded(keys);
            return;
        }
        if (timeoutMs < 0 || timeoutMs > left) timeoutMs = static_cast<int>(left);
    }
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, timeoutMs);
    if (r <= 0) return;   // timeout, or a signal (the caller looks again)
    char buf[256];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) ttyLost();
    lastInput = ttyNowMs();
    takeInput(buf, static_cast<size_t>(n), false);
}

}  // namespace

bool terminalInputAskCursor(int* x, int* y)
{
    ttyWrite(terminalCodes->askCursor, strlen(terminalCodes->askCursor));
    reportAwaited = true;
    reportCame = false;
    reportHeld.clear();
    reportAskedAt = ttyNowMs();
    for (;;) {
        long long left = reportAskedAt + REPORT_WAIT_MS - ttyNowMs();
        if (reportCame || left <= 0) break;
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) ttyLost();
        lastInput = ttyNowMs();
        takeInput(buf, static_cast<size_t>(n), true);
    }
    releaseHeld();
    if (!reportCame) return false;
    *x = reportColumn;
    *y = reportRow;
    return true;
}

void terminalInputRead(int timeoutMs) { readInput(timeoutMs); }

bool terminalInputHasKey() { return !keyQueue.empty(); }

int terminalInputNextKey()
{
    int c = keyQueue.front();
    keyQueue.pop_front();
    return c;
}

bool terminalInputEscWaiting() { return keyDecoderWaiting(&decoder); }

bool terminalInputEscTyped()
{
    for (size_t i = 0; i < keyQueue.size(); i++) {
        if (keyQueue[i] == 0 || keyQueue[i] == 1)
            i++;   // a prefix and its scan code
        else if (keyQueue[i] == 27)
            return true;
    }
    return false;
}

void terminalInputDiscard()
{
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    char buf[256];
    ssize_t n;
    while (poll(&p, 1, 0) > 0 && (n = read(STDIN_FILENO, buf, sizeof buf)) > 0) {
        lastInput = ttyNowMs();
        takeInput(buf, static_cast<size_t>(n), false);
    }
    keyQueue.clear();
    reportHeld.clear();
    keyDecoderDropPending(&decoder);
}

void terminalInputForgetPending() { decoder.pending.clear(); }

namespace {
void addTerminfoKeys();
}

void terminalInputStart(bool utf8)
{
    keyDecoderInit(&decoder, hostToCp932Strict, utf8);
    addTerminfoKeys();
    keyQueue.clear();
}

// terminfo last: its header defines macros with common names.
#include <term.h>

namespace {

void addTerminfoKeys()
{
    int err = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &err) != 0) return;   // 0: OK
    static const struct {
        const char* name;
        int scan;
    } keys[] = {
        {"kcuu1", SCAN_UP},     {"kcud1", SCAN_DOWN},   {"kcub1", SCAN_LEFT}, {"kcuf1", SCAN_RIGHT},
        {"kpp", SCAN_PAGE_UP},  {"knp", SCAN_PAGE_DOWN}, {"kich1", SCAN_INSERT}, {"kdch1", SCAN_DELETE},
        {"khome", SCAN_HOME},   {"kend", SCAN_END},     {"kf1", SCAN_F1},     {"kf2", SCAN_F2},
        {"kf3", SCAN_F3},       {"kf4", SCAN_F4},       {"kf5", SCAN_F5},     {"kf6", SCAN_F6},
        {"kf7", SCAN_F7},       {"kf8", SCAN_F8},       {"kf9", SCAN_F9},     {"kf10", SCAN_F10},
    };
    for (const auto& k : keys) {
        char* s = tigetstr(const_cast<char*>(k.name));
        if (s && s != reinterpret_cast<char*>(-1)) keyDecoderAdd(&decoder, s, k.scan);
    }
}

}  // namespace
