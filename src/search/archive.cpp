// STUB: replaced by the real implementation.
#include "search/search.h"

void searchArchive(const char*, const char*) {}
