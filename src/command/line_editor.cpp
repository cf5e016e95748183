// STUB: replaced by the real implementation.
#include "command/command.h"

void showEditPrompt() {}
int editLine(char*, int) { return 1; }
