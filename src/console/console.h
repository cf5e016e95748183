// Screen and keyboard conventions, prompts, banner and help screens.
#pragma once

// The screen is 80 columns wide; its rules take 79 of them.
enum { SCREEN_WIDTH = 80, RULE_WIDTH = 79 };

// Keys as conGetKey delivers them: control keys as their byte; a key without a
// character as KEY_EXTENDED and then its scan code (KEY_EXTENDED_PC98 and the
// scan code from a PC-98 editing key after initConsoleMode's remapping).
enum {
    KEY_EXTENDED = 0,
    KEY_EXTENDED_PC98 = 1,
    KEY_CTRL_B = 2,
    KEY_CTRL_C = 3,
    KEY_BACKSPACE = 8,
    KEY_CTRL_L = 12,
    KEY_ENTER = 13,
    KEY_ESC = 27,
    KEY_FIRST_PRINTABLE = 32,
};
// Scan codes of the editing keys (IBM names; ROLL UP and ROLL DOWN on a PC-98).
enum {
    SCAN_UP = 72,
    SCAN_PAGE_UP = 73,
    SCAN_LEFT = 75,
    SCAN_RIGHT = 77,
    SCAN_DOWN = 80,
    SCAN_PAGE_DOWN = 81,
    SCAN_INSERT = 82,
    SCAN_DELETE = 83,
};
// A key that is followed by a scan code.
int isExtendedKey(int key);

// Shapes for conSetCursor.
enum { CURSOR_HIDDEN = 0, CURSOR_BLOCK = 1, CURSOR_NORMAL = 2, CURSOR_HALF = 3 };

// Text attributes.
enum {
    ATTR_NORMAL = 15,
    ATTR_NOTICE = 14,
    ATTR_VALUE = 11,
    ATTR_HIGHLIGHT_PC98 = 0x20B,
    ATTR_HIGHLIGHT_IBM = 0xB0,
    ATTR_PROMPT_PC98 = 0x20E,
    ATTR_PROMPT_IBM = 0xE0,
};

// Conventions
extern int listRows;        // rows of the running and selection lists
extern int promptRow;       // the row of the running list's prompts
void resetConventions();    // resetState calls it
void initConsoleMode();
void restoreKeyDefs();
// A terminal can be resized: listRows takes the screen's height again, provided
// row `lowestRow` still fits. Returns 1 when listRows changed.
int followScreenHeight(int lowestRow);
void setHighlightAttr();
void setPromptAttr();
void drawHeader();
void openPromptLine();
void eraseBack(int count);
void ringBell();

// Prompts and messages
void askContinue();
void askQuitOrChange();
int confirmQuit();
void waitAnyKey();
void showSearching();
void pollEscape();

// Banner and help screens
void drawTitle();
void drawRule(int count);
void showHelp();
[[noreturn]] void explainTmp();
