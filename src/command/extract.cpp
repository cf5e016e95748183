// STUB: replaced by the real implementation.
#include "command/command.h"

void extractForCommand(const char*) {}
void extractNested(const char*, const char*) {}
void showWorkDir() {}
