// STUB: replaced by the real implementation.
#include "search/search.h"
#include "driver/state.h"

// Appends one line; the file is open in text mode, so the line ends in CR LF.
void writeResultLine(const char* text)
{
    dosPuts(text, resultFile);
    dosPuts("\n", resultFile);
}
void searchResultFile() {}
