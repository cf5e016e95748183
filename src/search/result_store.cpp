// STUB: replaced by the real implementation.
#include "search/search.h"

void recordMatch(const char*, const char*, const char*) {}
int storeIsFull() { return 0; }
