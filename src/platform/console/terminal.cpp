// The real terminal as the console: the model drawn as differences on the
// normal screen at a throttled pace, keys from the terminal, the terminal
// handed to a child and taken back, and given back at the end.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/console_backend.h"
#include "platform/console/console_model.h"
#include "platform/host/host.h"
#include "platform/console/terminal_codes.h"
#include "platform/console/terminal_glyphs.h"
#include "platform/console/terminal_input.h"
#include "platform/console/terminal_render.h"
#include "platform/console/terminal_signals.h"
#include "platform/console/terminal_tty.h"

namespace {

enum { FLUSH_INTERVAL_MS = 30 };

bool repaintAll = true;
long long lastFlush = 0;
long long lastKeyLook = -1;   // the clock tick in which terminalKeyReady last read input

void writeCode(const char* code) { ttyWrite(code, strlen(code)); }

void takeNewSize()
{
    tty.resized = 0;
    int cols, rows;
    if (ttyReadSize(&cols, &rows)) {
        tty.cols = cols;
        tty.rows = rows;
    }
    conModelResize(tty.rows);
    repaintAll = true;
}

// A new size, or a resume, while a command's output is kept waits for the
// key: a repaint from the model would wipe what the command wrote.
void takeNewSizeUnlessKept()
{
    if (terminalKept()) return;
    if (tty.resized) takeNewSize();
    if (tty.resumed) {
        tty.resumed = 0;
        takeNewSize();
    }
}

void flush()
{
    if (!tty.active || tty.handedOver) return;
    takeNewSizeUnlessKept();
    std::string out;
    if (repaintAll) {
        terminalForget();
        out = std::string(terminalCodes->reset) + terminalCodes->noWrap + terminalCodes->clearHome;
        repaintAll = false;
    }
    out += terminalRender(tty.cols, tty.rows);
    ttyWrite(out);
    lastFlush = ttyNowMs();
}

// Before a child starts: cheap when nothing has changed (once per archive).
void flushIfChanged()
{
    if (conModel.dirty || tty.resized || tty.resumed || repaintAll) flush();
}

void flushWhenDue(long long now)
{
    if (!tty.active || (!conModel.dirty && !tty.resized && !tty.resumed)) return;
    if (tty.resized || tty.resumed || now - lastFlush >= FLUSH_INTERVAL_MS) flush();
}

void flushWhenDue()
{
    if (!tty.active || (!conModel.dirty && !tty.resized && !tty.resumed)) return;
    flushWhenDue(ttyNowMs());
}

// A new size while a key is awaited: the model takes it, the waiting screen
// lays itself out again, and the terminal shows it at once.
void repaintForNewSize()
{
    if (tty.resized) takeNewSize();
    if (tty.resumed) {
        tty.resumed = 0;
        takeNewSize();
    }
    if (conResizeHandler) conResizeHandler();
    flush();
}

int terminalGetKey()
{
    if ((tty.resized || tty.resumed) && !terminalKept())   // a new size that came while the screen was drawn
        repaintForNewSize();
    else
        flush();
    while (!terminalInputHasKey()) {
        terminalInputRead(-1);
        if ((tty.resized || tty.resumed) && !terminalKept()) repaintForNewSize();
    }
    int c = terminalInputNextKey();
    // The answer to a prompt below a command's output: whatever the program
    // draws next is drawn whole from the model, in the size the terminal now has.
    if (terminalKept()) {
        repaintAll = true;
        if (tty.resized || tty.resumed) {
            tty.resumed = 0;
            takeNewSize();
        }
    }
    return c;
}

// The search asks once or twice per file or catalogue line; looking at the
// terminal at most once per clock tick keeps that from costing a system call
// each time. Even the clock costs as much as a catalogue line: it is read only
// every pollStride calls, a stride that doubles (up to POLL_STRIDE_MAX) while
// the reads fall in one tick and is 1 again in the next.
enum { POLL_STRIDE_MAX = 64 };
int pollStride = 1;
int pollsLeft = 0;
long long lastPollClock = -1;

int terminalKeyReady()
{
    if (--pollsLeft > 0 && !tty.resized && !tty.resumed && !terminalInputEscWaiting())
        return terminalInputHasKey() ? 1 : 0;
    long long now = ttyNowMs();
    pollStride = now == lastPollClock ? std::min(pollStride * 2, static_cast<int>(POLL_STRIDE_MAX)) : 1;
    pollsLeft = pollStride;
    lastPollClock = now;
    flushWhenDue(now);
    if (!terminalInputHasKey() && (now != lastKeyLook || terminalInputEscWaiting())) {
        lastKeyLook = now;
        terminalInputRead(0);
    }
    // An Esc that has come is a key now or within its timeout: the search
    // asks once and may end before asking again.
    while (!terminalInputHasKey() && terminalInputEscWaiting()) terminalInputRead(-1);
    return terminalInputHasKey() ? 1 : 0;
}

void terminalFlushKeys() { terminalInputDiscard(); }

// While a child runs without the terminal, what is typed is read as it
// comes, so that a key's timeout counts from its arrival.
int terminalInputFd() { return tty.active && !tty.handedOver ? STDIN_FILENO : -1; }
void terminalTakeInput()
{
    if (tty.active && !tty.handedOver) terminalInputRead(0);
}

void noKeyDef(int, unsigned char def[6]) { memset(def, 0, 6); }
void ignoreKeyDef(int, const unsigned char*) {}
void nothingAtEnd(int) {}

void terminalHandOver()
{
    if (!tty.active || tty.handedOver) return;
    flush();
    writeCode(terminalCodes->restore);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &tty.savedModes);
    tty.handedOver = 1;
}

void reclaim()
{
    tcsetattr(STDIN_FILENO, TCSADRAIN, &tty.rawModes);
    tty.handedOver = 0;
    terminalInputForgetPending();
}

// What the command wrote stays on the screen: the program goes on writing
// where the command left the cursor, until it reads a key or lays out a new
// screen. A terminal that does not say where its cursor is gets the row above
// the bottom one: a new line then reaches the bottom row without scrolling
// what the command wrote off the top.
void terminalTakeBack()
{
    if (!tty.active || !tty.handedOver) return;
    reclaim();
    if (repaintAll) {   // the screen is repainted anyway
        flush();
        return;
    }
    int x = 1, y = conModel.winBottom - 1;
    if (!terminalInputAskCursor(&x, &y)) {
        x = 1;
        y = conModel.winBottom - 1;
    }
    ttyWrite(std::string(terminalCodes->reset) + terminalCodes->noWrap);
    terminalKeep(x, y);
    flush();
}

void terminalShutdown()
{
    if (!tty.active) return;
    if (tty.handedOver) {
        reclaim();
        repaintAll = true;
    }
    flush();
    char buf[TTY_LEAVING_SIZE];
    ttyWrite(buf, ttyLeaving(buf));
    tcsetattr(STDIN_FILENO, TCSADRAIN, &tty.savedModes);
    terminalSignalsRestore();
    tty.active = false;
}

}  // namespace

const ConsoleBackend terminalBackend = {
    terminalGetKey, terminalKeyReady, terminalFlushKeys, flushWhenDue, flushWhenDue,
    noKeyDef, ignoreKeyDef, flushIfChanged, terminalHandOver, terminalTakeBack, terminalShutdown,
    terminalInputFd, terminalTakeInput, terminalInputEscTyped, nothingAtEnd, false,
};

int terminalStart(std::string* error)
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *error = "standard input and standard output must be a terminal";
        return 1;
    }
    int cols, rows;
    if (!ttyReadSize(&cols, &rows)) {
        *error = "cannot read the size of the terminal";
        return 1;
    }
    if (cols < CON_WIDTH || rows < CON_MIN_ROWS) {
        *error = "the terminal has " + std::to_string(cols) + " columns and " + std::to_string(rows) +
                 " rows; at least " + std::to_string(CON_WIDTH) + " columns and " +
                 std::to_string(CON_MIN_ROWS) + " rows are needed";
        return 1;
    }
    if (tcgetattr(STDIN_FILENO, &tty.savedModes) != 0) {
        *error = std::string("cannot read the terminal's modes: ") + strerror(errno);
        return 1;
    }
    // Raw keys, but Ctrl-C and Ctrl-Z still signal; output processing stays.
    tty.rawModes = tty.savedModes;
    tty.rawModes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
    tty.rawModes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    tty.rawModes.c_lflag |= ISIG;
    tty.rawModes.c_cc[VMIN] = 1;
    tty.rawModes.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &tty.rawModes) != 0) {
        *error = std::string("cannot set the terminal's modes: ") + strerror(errno);
        return 1;
    }
    tty.cols = cols;
    tty.rows = rows;
    terminalCodesChoose(getenv("TERM"));
    terminalRenderColours(getenv("NO_COLOR") == nullptr);
    terminalGlyphsForget();
    terminalGlyphsPrepare();
    terminalInputStart(terminalGlyphsUtf8());
    tty.handedOver = 0;
    tty.resized = 0;
    tty.resumed = 0;
    terminalSignalsInstall();
    conModelReset(rows, 3);
    activeBackend = &terminalBackend;
    tty.active = true;
    static bool atExitSet = false;
    if (!atExitSet) atexit(consoleShutdown);   // an exit that bypasses dosExit still restores
    atExitSet = true;
    // What the shell showed moves up into the scrollback; the program draws below it.
    ttyWrite("\x1b[" + std::to_string(rows) + ";1H" + std::string(static_cast<size_t>(rows), '\n'));
    repaintAll = true;
    lastFlush = 0;
    return 0;
}
