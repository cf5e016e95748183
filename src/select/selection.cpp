// STUB: replaced by the real implementation.
#include "select/select.h"

void runSelection() {}
