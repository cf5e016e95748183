// The con* operations, written once against the cell model; keys and the bell
// go to the active backend.
#include "platform/console/console_model.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "platform/console/console_backend.h"
#include "platform/host/charset.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

// Before a console is started: the model alone, no keys, nothing shown.
int noKey() { return '\r'; }
int noKeyReady() { return 0; }
void noAction() {}
void noKeyDef(int, unsigned char def[6])
{
    // The caller's buffer is filled even with no console started, so it never reads bytes left
    // unset.
    for (int i = 0; i < 6; i++) def[i] = 0;
}
void noKeyDefSet(int, const unsigned char*) {}
int noInputFd() { return -1; }
bool noEscape() { return false; }
void noEnding(int) {}

// The entries follow the field order of ConsoleBackend. Many share the type void (*)(), so the
// compiler would not notice two of them swapped.
const ConsoleBackend unstartedBackend = {
    noKey, noKeyReady, noAction, noAction, noAction, noKeyDef, noKeyDefSet,
    noAction, noAction, noAction, noAction, noInputFd, noAction, noEscape, noEnding, true,
};

}  // namespace

ConModel conModel;
// Points at a complete table from the start, so the forwarding functions below call through it
// without a null check.
const ConsoleBackend* activeBackend = &unstartedBackend;
void (*conEcho)(const char* text);
void (*conResizeHandler)();

// Starts from the defaults of ConModel, so counters, cursor and a pending lead byte are reset too.
// It marks the model dirty but does not call the backend's changed().
void conModelReset(int rows, int mode)
{
    if (rows < CON_MIN_ROWS) rows = CON_MIN_ROWS;
    conModel = ConModel{};
    conModel.height = rows;
    conModel.winBottom = rows;
    conModel.mode = mode;
    // The default cells are for 25 rows; with 30 rows this makes 80 * 30 = 2400 cells.
    conModel.cells.assign(static_cast<size_t>(CON_WIDTH) * rows, conBlank(7));
    conModel.dirty = true;
}

// Rows lie one after another: with width 80, cell (1, 2) is at index 80. Nothing checks the range,
// so callers must keep x and y on the screen.
ConCell& conCell(int x, int y) { return conModel.cells[static_cast<size_t>(y - 1) * conModel.width + (x - 1)]; }

namespace {

// Stays valid after conModelReset, which assigns into the same object.
ConModel& m = conModel;

// A half of a double-width character whose other half is gone becomes a blank.
void repairRow(int y)
{
    // Both neighbours are checked, across window borders too, and the blank keeps the attribute of
    // the half it replaces.
    for (int x = 1; x <= m.width; x++) {
        ConCell& c = conCell(x, y);
        if (c.kind == CELL_LEFT && (x == m.width || conCell(x + 1, y).kind != CELL_RIGHT))
            c = conBlank(c.attr);
        else if (c.kind == CELL_RIGHT && (x == 1 || conCell(x - 1, y).kind != CELL_LEFT))
            c = conBlank(c.attr);
    }
}

void blankRow(int y, int from, int to, int attr)
{
    for (int x = from; x <= to; x++) conCell(x, y) = conBlank(attr);
    // The whole row is checked because the range may cut a character at its edge: clearing from
    // column 10 when a pair stands in 9 and 10 leaves a left half in 9.
    repairRow(y);
}

// Scrolls the active window up one row; the rest of the screen stays.
void scrollWindow()
{
    // Going from the top down, each row is copied from one not yet overwritten. A window edge can
    // cut a character in the copied row, hence the repair.
    for (int y = m.winTop; y < m.winBottom; y++) {
        for (int x = m.winLeft; x <= m.winRight; x++) conCell(x, y) = conCell(x, y + 1);
        repairRow(y);
    }
    blankRow(m.winBottom, m.winLeft, m.winRight, m.attr);
    m.scrollCount++;
}

// Keeps the column; only nextLine also returns to the left edge of the window.
void lineFeed()
{
    if (m.curY < m.winBottom)
        m.curY++;
    else
        scrollWindow();
}

void nextLine()
{
    m.curX = m.winLeft;
    lineFeed();
}

// Overwriting either half of a double-width character removes the whole character.
void releaseCell(int x, int y)
{
    // Blanks only the other half, so the caller must write cell (x, y) itself afterwards. It has
    // to run before that write, while the old kind can still be read.
    ConCell& c = conCell(x, y);
    if (c.kind == CELL_LEFT && x < m.width) conCell(x + 1, y) = conBlank(conCell(x + 1, y).attr);
    if (c.kind == CELL_RIGHT && x > 1) conCell(x - 1, y) = conBlank(conCell(x - 1, y).attr);
}

void putSingle(unsigned char c)
{
    releaseCell(m.curX, m.curY);
    conCell(m.curX, m.curY) = ConCell{CELL_SINGLE, {c, 0}, m.attr};
    // The wrap happens at once, not with the next character, so a character written to the last
    // cell of the window scrolls it.
    if (++m.curX > m.winRight) nextLine();
}

void putPair(unsigned char lead, unsigned char trail)
{
    if (m.winRight == m.winLeft) {   // a one-column window cannot hold it
        putSingle(lead);
        return;
    }
    // A pair is never split over two rows: with one column left, that column stays as it was and
    // the pair starts on the next row.
    if (m.curX == m.winRight) nextLine();
    // Both cells need it, since the first may be the right half of one old character and the
    // second the left half of another.
    releaseCell(m.curX, m.curY);
    releaseCell(m.curX + 1, m.curY);
    conCell(m.curX, m.curY) = ConCell{CELL_LEFT, {lead, trail}, m.attr};
    conCell(m.curX + 1, m.curY) = ConCell{CELL_RIGHT, {0, 0}, m.attr};
    m.curX += 2;
    if (m.curX > m.winRight) nextLine();
}

void tab()
{
    // Tab stops are counted from the window's left edge: at offset 2, (2 / 8 + 1) * 8 gives offset
    // 8. In an 80-column window, offset 72 gives 80, which is past the edge, so the next line
    // begins.
    int next = ((m.curX - m.winLeft) / 8 + 1) * 8;
    if (m.winLeft + next > m.winRight)
        nextLine();
    else
        m.curX = m.winLeft + next;
}

void putByte(unsigned char c)
{
    // The waiting byte is settled before the switch, because a trail byte can have an ASCII value
    // such as 0x5C. If c is no trail byte, it goes on to be handled as a byte of its own.
    if (m.pendingLead >= 0) {
        unsigned char lead = static_cast<unsigned char>(m.pendingLead);
        m.pendingLead = -1;
        if (isTrailByte(c)) {
            putPair(lead, c);
            return;
        }
        putSingle(lead);   // a lead byte without a trail byte stands alone
    }
    // A byte 7 takes its cell like any other: it may come from a name; the
    // bell is conBell.
    switch (c) {
    case 8:
        // Moves the cursor without erasing, and stops at the window's left edge.
        if (m.curX > m.winLeft) m.curX--;
        break;
    case 9:
        tab();
        break;
    case 10:
        // The column stays, so text needs a byte 13 as well to begin at the left edge.
        lineFeed();
        break;
    case 13:
        m.curX = m.winLeft;
        break;
    default:
        if (isLeadByte(c))
            m.pendingLead = c;
        else
            putSingle(c);
    }
}

void putHostBytes(const char* bytes, size_t length)
{
    std::string cp932;
    for (size_t at = 0; at < length;) {
        size_t n = utf8SequenceLength(bytes + at, length - at);
        if (hostToCp932Strict(std::string(bytes + at, n), &cp932))
            for (unsigned char c : cp932) putByte(c);
        else if (hostCharIsWide(bytes + at, n))
            putPair(0x81, 0xAC);   // the geta mark, Japanese text's stand-in
        else
            putSingle('?');
        at += n;
    }
}

// A lead byte still waiting when the cursor moves stands alone where it was
// written: it never pairs with a byte written elsewhere.
void settleLead()
{
    if (m.pendingLead < 0) return;
    unsigned char lead = static_cast<unsigned char>(m.pendingLead);
    m.pendingLead = -1;
    putSingle(lead);
}

void changed()
{
    m.dirty = true;
    activeBackend->changed();
}

}  // namespace

void conModelResize(int rows)
{
    if (rows < CON_MIN_ROWS) rows = CON_MIN_ROWS;
    if (rows == m.height) return;
    // Must be read before the height changes. A window reaching the last row follows the screen:
    // 1..25 becomes 1..30 on 30 rows, while 1..20 stays as it is.
    bool fullHeight = m.winBottom == m.height;
    // The width is fixed and rows are stored from the top, so resizing the vector cuts or adds
    // rows at the bottom only.
    m.cells.resize(static_cast<size_t>(m.width) * rows, conBlank(7));
    m.height = rows;
    // The window lay wholly below the new last row, so it becomes the whole screen; its bottom is
    // set just below.
    if (m.winTop > rows) {
        m.winLeft = 1;
        m.winTop = 1;
        m.winRight = m.width;
    }
    if (fullHeight || m.winBottom > rows) m.winBottom = rows;
    if (m.curY > m.winBottom) m.curY = m.winBottom;
    if (m.curY < m.winTop) m.curY = m.winTop;
    m.dirty = true;
}

void conWindow(int left, int top, int right, int bottom)
{
    // An impossible window is ignored, and the old window and cursor stay.
    if (right < left || bottom < top || left < 1 || top < 1 || right > m.width || bottom > m.height)
        return;
    // Comes before the change so that the lead byte lands in the old window.
    settleLead();
    m.winLeft = left;
    m.winTop = top;
    m.winRight = right;
    m.winBottom = bottom;
    m.curX = left;
    m.curY = top;
    m.layoutCount++;
    changed();
}

void conClearWindow()
{
    settleLead();
    for (int y = m.winTop; y <= m.winBottom; y++) blankRow(y, m.winLeft, m.winRight, m.attr);
    m.curX = m.winLeft;
    m.curY = m.winTop;
    m.layoutCount++;
    changed();
}

void conClearEol()
{
    settleLead();
    // Starts at the cursor as settleLead left it, possibly one cell further on. The cursor itself
    // does not move.
    blankRow(m.curY, m.curX, m.winRight, m.attr);
    changed();
}

void conGotoXY(int x, int y)
{
    // The position counts from 1 within the window: in a window starting at column 10, x = 1 is
    // screen column 10. A position outside is ignored.
    if (x < 1 || y < 1 || x > m.winRight - m.winLeft + 1 || y > m.winBottom - m.winTop + 1) return;
    settleLead();
    m.curX = m.winLeft + x - 1;
    m.curY = m.winTop + y - 1;
    changed();
}

int conWhereX() { return m.curX - m.winLeft + 1; }
int conWhereY() { return m.curY - m.winTop + 1; }

// Affects only cells written later, so there is nothing to render.
void conSetAttr(int attr) { m.attr = attr; }

void conPuts(const char* text)
{
    // Host bytes are looked for only where a run of bytes from 0x80 up begins and no lead byte
    // waits. If none are found there, the rest of that run goes through putByte.
    for (const char* p = text; *p;) {
        // A host name kept as its own bytes: each character CP932 lacks is
        // one replacement character of its width, the others themselves.
        size_t run = m.pendingLead < 0 && static_cast<unsigned char>(*p) >= 0x80 &&
                             (p == text || static_cast<unsigned char>(p[-1]) < 0x80)
                         ? hostBytesRun(p)
                         : 0;
        if (run) {
            putHostBytes(p, run);
            p += run;
            continue;
        }
        putByte(static_cast<unsigned char>(*p++));
    }
    // The echo gets the text as it was passed in, not as the cells hold it.
    if (conEcho) conEcho(text);
    changed();
}

void conPrintf(const char* format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return;
    // n does not count the terminator: 511 characters still fit, 512 need the vector.
    if (static_cast<size_t>(n) < sizeof small) {
        conPuts(small);
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    // The first vsnprintf used up the argument list, so it is started anew.
    va_start(args, format);
    vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    conPuts(big.data());
}

int conGetKey() { return activeBackend->getKey(); }

void conBell()
{
    m.bellCount++;
    activeBackend->bell();
    changed();
}

void conSetResizeHandler(void (*repaint)()) { conResizeHandler = repaint; }

void conSetCursor(int shape)
{
    if (shape < CURSOR_HIDDEN || shape > CURSOR_HALF) return;
    m.cursorShape = shape;
    changed();
}

void conTextInfo(ConTextInfo* info)
{
    info->winLeft = m.winLeft;
    info->winTop = m.winTop;
    info->winRight = m.winRight;
    info->winBottom = m.winBottom;
    info->attribute = m.attr;
    // The window edges are screen coordinates, but the cursor is given relative to the window.
    info->curX = conWhereX();
    info->curY = conWhereY();
    info->screenWidth = m.width;
    info->screenHeight = m.height;
    info->mode = m.mode;
}

int dosKeyReady() { return activeBackend->keyReady(); }
void dosFlushKeys() { activeBackend->flushKeys(); }
void pc98GetKeyDef(int key, unsigned char def[6]) { activeBackend->getKeyDef(key, def); }
void pc98SetKeyDef(int key, const unsigned char def[6]) { activeBackend->setKeyDef(key, def); }

bool consoleCommandOutputInModel() { return activeBackend->commandOutputInModel; }
void consoleEnding(int code) { activeBackend->ending(code); }
void consoleFlush() { activeBackend->flush(); }
void consoleHandOver() { activeBackend->handOver(); }
void consoleTakeBack() { activeBackend->takeBack(); }
void consoleShutdown() { activeBackend->shutdown(); }
int consoleInputFd() { return activeBackend->inputFd(); }
void consoleTakeInput() { activeBackend->takeInput(); }
bool consoleEscapeTyped() { return activeBackend->escapeTyped(); }
