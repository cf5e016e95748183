// STUB: replaced by the real implementation.
#include "search/search.h"

void walkDirectory() {}
void checkFile(const char*) {}
