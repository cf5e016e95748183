// STUB: replaced by the real implementation.
#include "driver/driver.h"
#include "platform/platform.h"

void runSearch() { dosExit(0); }
const char* onOffText(int flag) { return flag ? " ON " : "OFF "; }
