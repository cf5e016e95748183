// The console's cell model: what the screen holds, written by the con*
// operations and read by the backends (the terminal renders it, tests read it).
#pragma once

#include <vector>

#include "core/sjis.h"

enum { CON_WIDTH = 80, CON_MIN_ROWS = 12 };

// A cell holds one byte, or one half of a double-width Shift-JIS character:
// the left half holds both bytes, the right half only marks its place.
enum { CELL_SINGLE = 1, CELL_LEFT = 2, CELL_RIGHT = 3 };
struct ConCell {
    unsigned char kind;
    unsigned char bytes[2];
    int attr;
    bool operator==(const ConCell&) const = default;
};

struct ConModel {
    int width = CON_WIDTH;
    int height = 25;
    std::vector<ConCell> cells =                 // height rows of width cells
        std::vector<ConCell>(CON_WIDTH * 25, ConCell{CELL_SINGLE, {' ', 0}, 7});
    int winLeft = 1, winTop = 1, winRight = CON_WIDTH, winBottom = 25;  // screen coordinates
    int curX = 1, curY = 1;                      // screen coordinates
    int attr = 7;
    int cursorShape = 2;
    int mode = 3;
    int pendingLead = -1;                        // a lead byte waiting for its trail byte
    int bellCount = 0;
    int scrollCount = 0;                         // times the window scrolled
    int layoutCount = 0;                         // times the window was set or cleared
    bool dirty = false;                          // cells, cursor or shape changed since the last render
};
extern ConModel conModel;

// A fresh screen of `rows` rows: blank in attribute 7, whole-screen window, cursor home.
void conModelReset(int rows, int mode);
// The screen takes a new number of rows (at least CON_MIN_ROWS); the rows kept keep their
// contents, the window and cursor are brought inside.
void conModelResize(int rows);
ConCell& conCell(int x, int y);                  // screen coordinates from 1
inline ConCell conBlank(int attr) { return ConCell{CELL_SINGLE, {' ', 0}, attr}; }

// What a backend supplies: keys, the bell, and when to show the model.
struct ConsoleBackend {
    int (*getKey)();
    int (*keyReady)();
    void (*flushKeys)();
    void (*bell)();
    void (*changed)();                           // the model changed: render when it is time
    void (*getKeyDef)(int key, unsigned char def[6]);
    void (*setKeyDef)(int key, const unsigned char def[6]);
    void (*flush)();
    void (*handOver)();
    void (*takeBack)();
    void (*shutdown)();
    int (*inputFd)();                            // what to watch for keys while a child runs; -1: none
    void (*takeInput)();                         // read what came there
    bool (*escapeTyped)();                       // an Esc is among the keys read, not yet taken
    // The program ends with `code`, its files finished: a console whose runs
    // end otherwise than with the process ends the run here; the others return.
    void (*ending)(int code);
    // A command's output goes into the model (there is no terminal to hand
    // to the command), rather than the console handing over its terminal.
    bool commandOutputInModel;
};
// The console in use; each backend's start makes itself the active one.
extern const ConsoleBackend* activeBackend;

// Sees every text written with conPuts (the pipe console sends it on as
// lines); nullptr when no backend wants it.
extern void (*conEcho)(const char* text);
// Called by the backend when the screen takes a new size while a key is
// awaited (conSetResizeHandler).
extern void (*conResizeHandler)();
