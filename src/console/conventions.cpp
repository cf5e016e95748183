// STUB: replaced by the real implementation.
#include "console/console.h"

void initConsoleMode() {}
void restoreKeyDefs() {}
void setHighlightAttr() {}
void setPromptAttr() {}
void drawHeader() {}
void openPromptLine() {}
void eraseBack(int) {}
void ringBell() {}
