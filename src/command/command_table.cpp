// STUB: replaced by the real implementation.
#include "command/command.h"

void loadCommandTable() {}
