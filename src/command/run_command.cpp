// STUB: replaced by the real implementation.
#include "command/command.h"

void runCommand(const char*) {}
void executeInDir(const char*) {}
