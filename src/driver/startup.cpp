// STUB: replaced by the real implementation.
#include "driver/driver.h"
#include "platform/platform.h"

void startUp(int, char**) {}
void showUsageAndExit() { dosExit(1); }
void checkPath(const char*) {}
void showPathList(const char*) {}
int selectSearchPath(const char*, int) { return -1; }
