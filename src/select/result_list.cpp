// STUB: replaced by the real implementation.
#include "select/select.h"

void drawPathLine(int) {}
void drawPage(int) {}
void drawPlainEntry(int) {}
void drawCurrentEntry(int) {}
