// STUB: replaced by the real implementation.
#include "console/console.h"
#include "platform/platform.h"

void drawTitle() {}
void drawRule(int) {}
void showHelp() {}
void explainTmp() { dosExit(1); }
