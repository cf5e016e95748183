// The renderer: the cell model drawn on the terminal as differences from what
// it shows; the window's scrolls replayed while a command's output is kept.
#include "platform/console/terminal_render.h"

#include <algorithm>
#include <vector>

#include "platform/console/console_model.h"
#include "platform/platform.h"
#include "platform/console/terminal_codes.h"
#include "platform/console/terminal_glyphs.h"

namespace {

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
bool colours = true;   // off: NO_COLOR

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
    int fg = attr & ATTR_FOREGROUND, bg = (attr & ATTR_BACKGROUND) >> ATTR_BACKGROUND_SHIFT;
    if (!colours) {
        // The terminal's own colours; a bar (a coloured background) is reverse video.
        *out += bg != 0 || (attr & ATTR_REVERSE_PC98) ? "\x1b[0;7m" : "\x1b[0m";
        return;
    }
    *out += "\x1b[0;";
    appendNumber(out, fg < 8 ? 30 + ansiColour[fg] : 90 + ansiColour[fg - 8]);
    *out += ';';
    appendNumber(out, 40 + ansiColour[bg]);
    if (attr & ATTR_REVERSE_PC98) *out += ";7";
    *out += 'm';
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
    *out += terminalCodes->reset;
    moveTo(out, 1, bottom);
    out->append(static_cast<size_t>(lines), '\n');
    if (region) *out += terminalCodes->resetRegion;
}

}  // namespace

void terminalForget()
{
    shown.assign(conModel.cells.size(), ConCell{0, {0, 0}, -1});
    shownShape = -1;
    shownCursorX = shownCursorY = -1;
    terminalGlyphsForget();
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

void terminalRenderColours(bool on)
{
    colours = on;
    terminalForget();
}

std::string terminalRender(int columns, int rows)
{
    terminalGlyphsPrepare();
    if (shown.size() != conModel.cells.size()) {
        terminalForget();
        terminalGlyphsPrepare();
    }
    std::string out;
    // A new layout (or a new model) replaces what the command left: all is drawn.
    if (kept && (conModel.layoutCount != keptLayouts || conModel.scrollCount < scrollsSeen)) {
        terminalForget();
        terminalGlyphsPrepare();
        out = std::string(terminalCodes->reset) + terminalCodes->clearHome;
    }
    bool drew = false;
    if (conModel.scrollCount != scrollsSeen) {
        if (kept) {
            out += terminalCodes->hideCursor;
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
            if (!drew) out += terminalCodes->hideCursor;   // no cursor flicker while drawing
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
                    out += terminalGlyph(c);
                    shown[i + 1] = conModel.cells[i + 1];
                }
                atX = -1;
            } else {
                if (atX != x || atY != y) moveTo(&out, x, y);
                const std::string& g = terminalGlyph(c);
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
        if (conModel.cursorShape != CURSOR_HIDDEN) out += terminalCodes->shape[conModel.cursorShape];
        shownShape = conModel.cursorShape;
        drew = true;
    }
    if (drew) out += shownShape == CURSOR_HIDDEN ? terminalCodes->hideCursor : terminalCodes->showCursor;
    conModel.dirty = false;
    return out;
}

// Usable in a signal handler: reads `shown` only.
int terminalRowBelowDrawn(int termRows)
{
    int rows = termRows < conModel.height ? termRows : conModel.height;
    int lowest = kept ? conModel.curY : 0;
    if (shown.size() >= static_cast<size_t>(rows) * conModel.width) {
        for (int y = rows; y > lowest; y--) {
            const ConCell* row = &shown[static_cast<size_t>(y - 1) * conModel.width];
            bool drawn = false;
            for (int x = 0; x < conModel.width && !drawn; x++) {
                const ConCell& c = row[x];
                drawn = c.kind != CELL_SINGLE || c.bytes[0] != ' ' || (c.attr & 0x270) != 0;
            }
            if (drawn) {
                lowest = y;
                break;
            }
        }
    }
    return lowest + 1;
}
