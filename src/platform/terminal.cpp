// The real terminal as the console: raw keys, the model drawn as differences
// on the normal screen, signals that give the terminal back.
#include "platform/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/charset.h"
#include "platform/console_backend.h"
#include "platform/console_model.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/line_files.h"

namespace {

enum {
    ESC_TIMEOUT_MS = 50,
    FLUSH_INTERVAL_MS = 30,
    REPORT_WAIT_MS = 500,    // for the terminal to say where its cursor is
    REPORT_LATE_MS = 5000,   // a report later than that is not looked for any more
};

// ---------------------------------------------------------------- glyphs

bool utf8Host = true;
bool glyphsReady = false;
std::string singleGlyph[256];
std::unordered_map<int, std::string> pairGlyph;
std::string wideReplacement;

bool readHostCharset()
{
    const char* cs = nl_langinfo(CODESET);
    if (!cs || !*cs || strcmp(cs, "ANSI_X3.4-1968") == 0 || strcasecmp(cs, "ASCII") == 0 ||
        strcasecmp(cs, "US-ASCII") == 0)
        return true;   // a C locale counts as UTF-8
    return strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "UTF8") == 0;
}

// A converted character must not carry a control (C0, DEL, or C1 in UTF-8).
bool printable(const std::string& s)
{
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (utf8Host && c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0)
            return false;
    }
    return !s.empty();
}

bool hostForm(const std::string& cp932, std::string* out)
{
    std::string host;
    if (!cp932ToHostStrict(cp932, &host) || !printable(host)) return false;
    *out = host;
    return true;
}

// A DOS console draws every byte as a glyph; a control byte shows as its
// picture (U+2400 block) so that it never reaches the terminal as a control.
std::string glyphOf(unsigned char c)
{
    if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
    if (c < 0x20 || c == 0x7F) {
        if (!utf8Host) return "?";
        int code = c == 0x7F ? 0x2421 : 0x2400 + c;
        std::string s;
        s += static_cast<char>(0xE0 | (code >> 12));
        s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (code & 0x3F));
        return s;
    }
    std::string host;
    return hostForm(std::string(1, static_cast<char>(c)), &host) ? host : std::string("?");
}

void prepareGlyphs()
{
    if (glyphsReady) return;
    utf8Host = readHostCharset();
    for (int c = 0; c < 256; c++) singleGlyph[c] = glyphOf(static_cast<unsigned char>(c));
    pairGlyph.clear();
    if (!hostForm("\x81\x48", &wideReplacement)) wideReplacement = "??";   // a full-width '?'
    glyphsReady = true;
}

const std::string& glyph(const ConCell& c)
{
    if (c.kind == CELL_SINGLE) return singleGlyph[c.bytes[0]];
    int key = c.bytes[0] << 8 | c.bytes[1];
    auto it = pairGlyph.find(key);
    if (it != pairGlyph.end()) return it->second;
    std::string host;
    if (!hostForm(std::string(reinterpret_cast<const char*>(c.bytes), 2), &host)) host = wideReplacement;
    return pairGlyph.emplace(key, host).first->second;
}

// ---------------------------------------------------------------- rendering

std::vector<ConCell> shown;   // what the terminal shows; kind 0: not known
int shownShape = -1;
int shownCursorX = -1, shownCursorY = -1;
int bellsRung = 0;               // the model's bell count already sent

// Kept: the terminal shows what the model does not know (a command's output),
// so only what the model changes is drawn, and its scrolls scroll the terminal.
bool kept = false;
int keptLayouts = 0;             // the model's layout count when the screen was kept
int scrollsSeen = 0;             // the model's scroll count already applied

// IBM colour order to ANSI colour order.
const int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendNumber(std::string* out, int n) { *out += std::to_string(n); }

void moveTo(std::string* out, int x, int y)
{
    *out += "\x1b[";
    appendNumber(out, y);
    *out += ';';
    appendNumber(out, x);
    *out += 'H';
}

void setAttr(std::string* out, int attr)
{
    int fg = attr & 15, bg = (attr >> 4) & 7;
    *out += "\x1b[0;";
    appendNumber(out, fg < 8 ? 30 + ansiColour[fg] : 90 + ansiColour[fg - 8]);
    *out += ';';
    appendNumber(out, 40 + ansiColour[bg]);
    if (attr & 0x200) *out += ";7";   // PC-98 reverse video
    *out += 'm';
}

// The Linux console has its own cursor sequence (and would read the usual one
// as a keyboard-light setting); it also has a true half block.
bool linuxConsole = false;

const char* shapeSequence(int shape)
{
    switch (shape) {
    case 1: return linuxConsole ? "\x1b[?6c" : "\x1b[2 q";
    case 3: return linuxConsole ? "\x1b[?4c" : "\x1b[4 q";
    default: return linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
    }
}

// The model's window scrolled `count` times: the terminal scrolls the same
// rows, so what it shows there moves with the model's cells.
void replayScrolls(std::string* out, int count, int rows)
{
    const ConCell unknown{0, {0, 0}, -1};
    int top = conModel.winTop, bottom = conModel.winBottom < rows ? conModel.winBottom : rows;
    int height = conModel.winBottom - conModel.winTop + 1;
    if (count > height) count = height;
    auto row = [](int y) { return shown.begin() + static_cast<long>(y - 1) * conModel.width; };
    for (int y = conModel.winTop; y <= conModel.winBottom - count; y++)
        std::copy_n(row(y + count), conModel.width, row(y));
    for (int y = conModel.winBottom - count + 1; y <= conModel.winBottom; y++)
        std::fill_n(row(y), conModel.width, unknown);
    if (top > bottom) return;   // the window lies below the terminal
    int lines = count < bottom - top + 1 ? count : bottom - top + 1;
    // The terminal's new rows are blank in whatever colour it picks: drawn again.
    for (int y = bottom - lines + 1; y <= bottom; y++) std::fill_n(row(y), conModel.width, unknown);
    bool region = top != 1 || bottom != rows;
    if (region) {
        *out += "\x1b[";
        appendNumber(out, top);
        *out += ';';
        appendNumber(out, bottom);
        *out += 'r';
    }
    *out += "\x1b[0m";
    moveTo(out, 1, bottom);
    out->append(static_cast<size_t>(lines), '\n');
    if (region) *out += "\x1b[r";
}

}  // namespace

void terminalForget()
{
    shown.assign(conModel.cells.size(), ConCell{0, {0, 0}, -1});
    shownShape = -1;
    shownCursorX = shownCursorY = -1;
    glyphsReady = false;
    kept = false;
}

void terminalKeep(int x, int y)
{
    if (shown.size() != conModel.cells.size()) return;
    kept = true;
    keptLayouts = conModel.layoutCount;
    scrollsSeen = conModel.scrollCount;
    shown = conModel.cells;
    shownShape = -1;
    shownCursorX = shownCursorY = -1;
    conModel.curX = x < conModel.winLeft ? conModel.winLeft : x > conModel.winRight ? conModel.winRight : x;
    conModel.curY = y < conModel.winTop ? conModel.winTop : y > conModel.winBottom ? conModel.winBottom : y;
    conModel.pendingLead = -1;
    conModel.dirty = true;
}

bool terminalKept() { return kept; }

std::string terminalRender(int columns, int rows)
{
    prepareGlyphs();
    if (shown.size() != conModel.cells.size()) {
        terminalForget();
        prepareGlyphs();
    }
    std::string out;
    // A new layout (or a new model) replaces what the command left: all is drawn.
    if (kept && (conModel.layoutCount != keptLayouts || conModel.scrollCount < scrollsSeen)) {
        terminalForget();
        prepareGlyphs();
        out = "\x1b[0m\x1b[H\x1b[2J";
    }
    bool drew = false;
    if (conModel.scrollCount != scrollsSeen) {
        if (kept) {
            out += "\x1b[?25l";
            replayScrolls(&out, conModel.scrollCount - scrollsSeen, rows);
            shownCursorX = shownCursorY = -1;
            drew = true;
        }
        scrollsSeen = conModel.scrollCount;
    }
    int cols = columns < conModel.width ? columns : conModel.width;
    int height = rows < conModel.height ? rows : conModel.height;
    int lastAttr = -1, atX = -1, atY = -1;
    for (int y = 1; y <= height; y++) {
        for (int x = 1; x <= cols; x++) {
            size_t i = static_cast<size_t>(y - 1) * conModel.width + (x - 1);
            const ConCell& c = conModel.cells[i];
            if (c.kind == CELL_RIGHT) continue;   // drawn with its left half
            bool pair = c.kind == CELL_LEFT;
            if (c == shown[i] && (!pair || conModel.cells[i + 1] == shown[i + 1])) continue;
            if (!drew) out += "\x1b[?25l";   // no cursor flicker while drawing
            drew = true;
            if (c.attr != lastAttr) setAttr(&out, c.attr);
            lastAttr = c.attr;
            if (pair) {
                // Blank both cells, then draw: the font may give the character one
                // column or two, and the next cell is placed explicitly either way.
                moveTo(&out, x, y);
                if (x == cols) {
                    out += ' ';
                } else {
                    out += "  ";
                    moveTo(&out, x, y);
                    out += glyph(c);
                    shown[i + 1] = conModel.cells[i + 1];
                }
                atX = -1;
            } else {
                if (atX != x || atY != y) moveTo(&out, x, y);
                const std::string& g = glyph(c);
                out += g;
                bool narrow = g.size() == 1;   // ASCII: one column in every font
                atX = narrow ? x + 1 : -1;
                atY = y;
            }
            shown[i] = c;
        }
    }
    if (conModel.bellCount != bellsRung) {
        if (conModel.bellCount > bellsRung) out += '\a';   // bells rung together sound once
        bellsRung = conModel.bellCount;
    }
    int cx = conModel.curX, cy = conModel.curY > height ? height : conModel.curY;
    if (drew || cx != shownCursorX || cy != shownCursorY) {
        moveTo(&out, cx, cy);
        shownCursorX = cx;
        shownCursorY = cy;
    }
    if (conModel.cursorShape != shownShape) {
        if (conModel.cursorShape != 0) out += shapeSequence(conModel.cursorShape);
        shownShape = conModel.cursorShape;
        drew = true;
    }
    if (drew) out += shownShape == 0 ? "\x1b[?25l" : "\x1b[?25h";
    conModel.dirty = false;
    return out;
}

// ---------------------------------------------------------------- the terminal

namespace {

bool active = false;            // the terminal is the console and in our modes
volatile sig_atomic_t handedOver = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;
struct termios savedModes, rawModes;
int termCols = 80, termRows = 25;
bool repaintAll = true;
long long lastFlush = 0;
long long lastInput = 0;
long long lastKeyLook = -1;   // the clock tick in which terminalKeyReady last read input
KeyDecoder decoder;
std::deque<unsigned char> keyQueue;

// Colours, line wrap, cursor shape and visibility as the terminal had them.
const char RESTORE_XTERM[] = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h";
const char RESTORE_LINUX[] = "\x1b[0m\x1b[?7h\x1b[?0c\x1b[?25h";
const char* restoreModes = RESTORE_XTERM;

void writeAll(const char* data, size_t size);
void writeRestore() { writeAll(restoreModes, strlen(restoreModes)); }

// The coarse clock (a few milliseconds of resolution) is enough for the flush
// interval and the Esc timeout, and costs a fraction of the precise one: it is
// read several times per file while a search runs.
long long nowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void writeAll(const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;   // the terminal is gone
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void writeAll(const std::string& s) { writeAll(s.data(), s.size()); }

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

bool readSize(int* cols, int* rows)
{
    struct winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    *cols = ws.ws_col;
    *rows = ws.ws_row;
    return true;
}

void takeNewSize()
{
    resized = 0;
    int cols, rows;
    if (readSize(&cols, &rows)) {
        termCols = cols;
        termRows = rows;
    }
    conModelResize(termRows);
    repaintAll = true;
}

void flush()
{
    if (!active || handedOver) return;
    if (resized) takeNewSize();
    if (resumed) {
        resumed = 0;
        takeNewSize();
    }
    std::string out;
    if (repaintAll) {
        terminalForget();
        out = "\x1b[0m\x1b[?7l\x1b[H\x1b[2J";
        repaintAll = false;
    }
    out += terminalRender(termCols, termRows);
    writeAll(out);
    lastFlush = nowMs();
}

void flushWhenDue(long long now)
{
    if (!active || (!conModel.dirty && !resized && !resumed)) return;
    if (resized || resumed || now - lastFlush >= FLUSH_INTERVAL_MS) flush();
}

void flushWhenDue()
{
    if (!active || (!conModel.dirty && !resized && !resumed)) return;
    flushWhenDue(nowMs());
}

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
    if (reportAwaited && nowMs() - reportAskedAt > REPORT_LATE_MS) {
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
        if (shape < 0) {
            keys += reportHeld;
            reportHeld.clear();
        } else if (shape > 0) {
            sscanf(reportHeld.c_str() + 2, "%d;%d", &reportRow, &reportColumn);
            reportHeld.clear();
            reportAwaited = false;
            reportCame = true;
        }
    }
    feedKeys(keys);
    if (!moreComing) releaseHeld();   // a lone Esc typed meanwhile stays a key
}

[[noreturn]] void terminalLost()
{
    writeRestore();
    tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
    _exit(128 + SIGHUP);
}

// Reads what the terminal has sent, waiting at most `timeoutMs` (-1: until
// something comes). A lone Esc becomes the Esc key when nothing follows it in time.
void readInput(int timeoutMs)
{
    if (keyDecoderWaiting(&decoder)) {
        long long left = lastInput + ESC_TIMEOUT_MS - nowMs();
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
    if (n <= 0) terminalLost();
    lastInput = nowMs();
    takeInput(buf, static_cast<size_t>(n), false);
}

// Where the terminal's cursor is, asked of the terminal; false when it does
// not answer in time. Keys typed meanwhile are kept.
bool askCursor(int* x, int* y)
{
    writeAll("\x1b[6n");
    reportAwaited = true;
    reportCame = false;
    reportHeld.clear();
    reportAskedAt = nowMs();
    for (;;) {
        long long left = reportAskedAt + REPORT_WAIT_MS - nowMs();
        if (reportCame || left <= 0) break;
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) terminalLost();
        lastInput = nowMs();
        takeInput(buf, static_cast<size_t>(n), true);
    }
    releaseHeld();
    if (!reportCame) return false;
    *x = reportColumn;
    *y = reportRow;
    return true;
}

int terminalGetKey()
{
    flush();
    while (keyQueue.empty()) {
        readInput(-1);
        if (resized || resumed) flush();
    }
    int c = keyQueue.front();
    keyQueue.pop_front();
    // The answer to a prompt below a command's output: whatever the program
    // draws next is drawn whole from the model.
    if (terminalKept()) repaintAll = true;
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
    if (--pollsLeft > 0 && !resized && !resumed && !keyDecoderWaiting(&decoder)) return keyQueue.empty() ? 0 : 1;
    long long now = nowMs();
    pollStride = now == lastPollClock ? std::min(pollStride * 2, static_cast<int>(POLL_STRIDE_MAX)) : 1;
    pollsLeft = pollStride;
    lastPollClock = now;
    flushWhenDue(now);
    if (keyQueue.empty() && (now != lastKeyLook || keyDecoderWaiting(&decoder))) {
        lastKeyLook = now;
        readInput(0);
    }
    return keyQueue.empty() ? 0 : 1;
}

void terminalFlushKeys()
{
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    char buf[256];
    while (poll(&p, 1, 0) > 0 && read(STDIN_FILENO, buf, sizeof buf) > 0) {
    }
    keyQueue.clear();
    decoder.pending.clear();
    reportHeld.clear();
}

void noKeyDef(int, unsigned char def[6]) { memset(def, 0, 6); }
void ignoreKeyDef(int, const unsigned char*) {}

void terminalHandOver()
{
    if (!active || handedOver) return;
    flush();
    writeRestore();
    tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes);
    handedOver = 1;
}

void reclaim()
{
    tcsetattr(STDIN_FILENO, TCSADRAIN, &rawModes);
    handedOver = 0;
    decoder.pending.clear();
}

// What the command wrote stays on the screen: the program goes on writing
// where the command left the cursor, until it reads a key or lays out a new
// screen. A terminal that does not say where its cursor is gets the row above
// the bottom one: a new line then reaches the bottom row without scrolling
// what the command wrote off the top.
void terminalTakeBack()
{
    if (!active || !handedOver) return;
    reclaim();
    if (repaintAll || resized || resumed) {   // the screen is repainted anyway
        flush();
        return;
    }
    int x = 1, y = conModel.winBottom - 1;
    if (!askCursor(&x, &y)) {
        x = 1;
        y = conModel.winBottom - 1;
    }
    writeAll("\x1b[0m\x1b[?7l");
    terminalKeep(x, y);
    flush();
}

void restoreHandlers();

void terminalShutdown()
{
    if (!active) return;
    if (handedOver) {
        reclaim();
        repaintAll = true;
    }
    flush();
    writeRestore();
    tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes);
    restoreHandlers();
    active = false;
}

// ---------------------------------------------------------------- signals

// After a Ctrl-C or Ctrl-Z the shell's prompt comes on the line below the
// program's cursor, as after a program on DOS.
void restoreForSignal()
{
    char buf[sizeof RESTORE_XTERM + 32];
    size_t len = strlen(restoreModes);
    memcpy(buf, restoreModes, len);
    int row = conModel.curY < termRows ? conModel.curY : termRows;
    buf[len++] = '\x1b';
    buf[len++] = '[';
    appendDecimal(buf, &len, row > 0 ? row : 1);
    memcpy(buf + len, ";1H\r\n", 6);
    len += 6;
    writeAll(buf, len);
    tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
}

// Ctrl-C, SIGTERM, SIGHUP: the terminal back as it was, then the signal's own
// end (exit status 128 + the signal). While a child has the terminal, Ctrl-C
// is the child's business.
void onEndSignal(int sig)
{
    if (handedOver && (sig == SIGINT || sig == SIGQUIT)) return;
    int saved = errno;
    lineFilesOnSignal();
    if (!handedOver) restoreForSignal();
    signal(sig, SIG_DFL);
    raise(sig);   // delivered when this handler returns
    errno = saved;
}

void onStop(int)
{
    int saved = errno;
    lineFilesOnSignal();
    if (!handedOver) restoreForSignal();
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);   // stopped here until continued
    sigprocmask(SIG_BLOCK, &set, nullptr);
    struct sigaction sa = {};
    sa.sa_handler = onStop;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
    if (!handedOver) {
        tcsetattr(STDIN_FILENO, TCSANOW, &rawModes);
        resumed = 1;
    }
    errno = saved;
}

void onResize(int) { resized = 1; }

// Continued after a stop that did not come through onStop (SIGSTOP): the
// shell may have changed the modes meanwhile.
void onContinue(int)
{
    if (handedOver) return;
    int saved = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &rawModes);
    resumed = 1;
    errno = saved;
}

// SIGQUIT and the crash signals end the program as well, so they too give the terminal back.
const int endSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void installHandlers()
{
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;   // the rest of the program need not see EINTR; poll still returns
    for (int sig : endSignals) {
        struct sigaction old;
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;   // e.g. started with nohup
        sa.sa_handler = onEndSignal;
        sigaction(sig, &sa, nullptr);
    }
    sa.sa_handler = onStop;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = onResize;
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = onContinue;
    sigaction(SIGCONT, &sa, nullptr);
}

void restoreHandlers()
{
    for (int sig : endSignals) {
        struct sigaction old;
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == onEndSignal) signal(sig, SIG_DFL);
    }
    signal(SIGTSTP, SIG_DFL);
    signal(SIGWINCH, SIG_DFL);
    signal(SIGCONT, SIG_DFL);
}

void addTerminfoKeys();

}  // namespace

const ConsoleBackend terminalBackend = {
    terminalGetKey, terminalKeyReady, terminalFlushKeys, flushWhenDue, flushWhenDue,
    noKeyDef, ignoreKeyDef, flush, terminalHandOver, terminalTakeBack, terminalShutdown,
};

int terminalStart(std::string* error)
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *error = "standard input and standard output must be a terminal";
        return 1;
    }
    int cols, rows;
    if (!readSize(&cols, &rows)) {
        *error = "cannot read the size of the terminal";
        return 1;
    }
    if (cols < CON_WIDTH || rows < CON_MIN_ROWS) {
        *error = "the terminal has " + std::to_string(cols) + " columns and " + std::to_string(rows) +
                 " rows; at least " + std::to_string(CON_WIDTH) + " columns and " +
                 std::to_string(CON_MIN_ROWS) + " rows are needed";
        return 1;
    }
    if (tcgetattr(STDIN_FILENO, &savedModes) != 0) {
        *error = std::string("cannot read the terminal's modes: ") + strerror(errno);
        return 1;
    }
    // Raw keys, but Ctrl-C and Ctrl-Z still signal; output processing stays.
    rawModes = savedModes;
    rawModes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
    rawModes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    rawModes.c_lflag |= ISIG;
    rawModes.c_cc[VMIN] = 1;
    rawModes.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &rawModes) != 0) {
        *error = std::string("cannot set the terminal's modes: ") + strerror(errno);
        return 1;
    }
    termCols = cols;
    termRows = rows;
    const char* term = getenv("TERM");
    linuxConsole = term && strncmp(term, "linux", 5) == 0;
    restoreModes = linuxConsole ? RESTORE_LINUX : RESTORE_XTERM;
    glyphsReady = false;
    prepareGlyphs();
    keyDecoderInit(&decoder, hostToCp932Strict, utf8Host);
    addTerminfoKeys();
    keyQueue.clear();
    handedOver = 0;
    resized = 0;
    resumed = 0;
    installHandlers();
    conModelReset(rows, 3);
    activeBackend = &terminalBackend;
    active = true;
    static bool atExitSet = false;
    if (!atExitSet) atexit(consoleShutdown);   // an exit that bypasses dosExit still restores
    atExitSet = true;
    // What the shell showed moves up into the scrollback; the program draws below it.
    writeAll("\x1b[" + std::to_string(rows) + ";1H" + std::string(static_cast<size_t>(rows), '\n'));
    repaintAll = true;
    lastFlush = 0;
    return 0;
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
        {"kcuu1", 72}, {"kcud1", 80}, {"kcub1", 75}, {"kcuf1", 77}, {"kpp", 73}, {"knp", 81},
        {"kich1", 82}, {"kdch1", 83}, {"khome", 71}, {"kend", 79}, {"kf1", 59}, {"kf2", 60},
        {"kf3", 61}, {"kf4", 62}, {"kf5", 63}, {"kf6", 64}, {"kf7", 65}, {"kf8", 66},
        {"kf9", 67}, {"kf10", 68},
    };
    for (const auto& k : keys) {
        char* s = tigetstr(const_cast<char*>(k.name));
        if (s && s != reinterpret_cast<char*>(-1)) keyDecoderAdd(&decoder, s, k.scan);
    }
}

}  // namespace
