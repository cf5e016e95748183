// The control sequences sent to the terminal, one table per kind of terminal,
// chosen once at start.
#pragma once

struct TerminalCodes {
    const char* reset;          // default colours
    const char* clearHome;      // cursor home, screen cleared
    const char* noWrap;         // no line wrap at the last column
    const char* hideCursor;
    const char* showCursor;
    const char* resetRegion;    // the scroll region back to the whole screen
    const char* clearBelow;     // from the cursor to the end of the screen
    const char* askCursor;      // the terminal reports where its cursor is
    const char* shape[4];       // cursor shapes 0..3 (0 is drawn as hidden)
    const char* restore;        // colours, line wrap, cursor shape and visibility as the terminal had them
};

extern const TerminalCodes* terminalCodes;   // the xterm table until terminalCodesChoose

// Picks the table for the terminal named `term` (the TERM variable; null: xterm).
void terminalCodesChoose(const char* term);

// The longest `restore` of any table.
enum { TERMINAL_RESTORE_MAX = 32 };
