// STUB: replaced by the real implementation.
#include "console/console.h"

void askContinue() {}
void askQuitOrChange() {}
int confirmQuit() { return 13; }
void waitAnyKey() {}
void showSearching() {}
void pollEscape() {}
