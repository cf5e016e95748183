// Screen and keyboard conventions, prompts, banner and help screens.
#pragma once

#include "platform/platform.h"

// The screen is 80 columns wide; its rules take 79 of them.
enum { SCREEN_WIDTH = 80, RULE_WIDTH = 79 };

// A key that is followed by a scan code.
int isExtendedKey(int key);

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
