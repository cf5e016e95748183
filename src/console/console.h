// Screen and keyboard conventions, prompts, banner and help screens.
#pragma once

// Conventions
void initConsoleMode();
void restoreKeyDefs();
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
