// STUB: replaced by the real implementation.
#include "search/search.h"

void upcaseSjis(char*) {}
int matchPattern(const char*, const char*) { return -1; }
void parseSearchSpec(const char*) {}
int matchesSpec(const char*) { return 0; }
int isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFE); }
