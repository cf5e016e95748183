// Screen and keyboard conventions, prompts, banner and help screens.
#pragma once

// Conventions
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
