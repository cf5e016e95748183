// The result list: path line, pages of plain rows, and the current row split
// into its archive chain with the selected component as the bar.
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "core/entry_text.h"
#include "core/result_store.h"
#include "core/selection.h"
#include "core/sjis.h"
#include "platform/platform.h"
#include "search/search.h"
#include "select/select.h"

enum {
    ROW_TEXT_MAX = 70,        // longer entry texts are shortened
    CURRENT_KEEP = 68,        // what the current row keeps of a shortened entry
    WORK_SIZE = 256,
    PATH_WIDTH = 79,          // pathWindow, columns 2 to 80
    PATH_SPACE = 74,          // after "PATH:", columns 7 to 80: row 3 of the window
};

// The text of the entry shown at `position`; a position past the list (a
// filter that leaves nothing) and an empty slot read as the empty text.
static const char* textAt(char* const* table, int position)
{
    if (position < 0 || position >= shownCount()) return "";
    const char* text = table[shownEntry(position)];
    return text ? text : "";
}

static int numberAt(int position)
{
    return shownEntry(position) + 1;
}

// Bytes of the longest start of `text` within `limit` that does not split a
// double-byte character.
static size_t fitBytes(const char* text, size_t limit)
{
    return sjisCut(text, strlen(text), limit);
}

// Number of components: the pieces between '>' separators.
static int countComponents(const char* text)
{
    int count = 0;
    size_t length;
    for (const char* p = text; (p = nextComponent(p, &length)) != nullptr; p += length) ++count;
    return count;
}

static void putPlainText(const char* text)
{
    if (strlen(text) > ROW_TEXT_MAX)
        conPrintf("%.*s...", static_cast<int>(fitBytes(text, ROW_TEXT_MAX)), text);
    else
        conPrintf("%s", text);
}

void drawPathLine(int position)
{
    conWindow(2, 3, SCREEN_WIDTH, 4);
    conSetAttr(ATTR_NORMAL);
    // A long directory of an earlier entry may have run over the rule below.
    conGotoXY(1, 2);
    conClearEol();
    for (int i = 0; i < PATH_WIDTH - 1; ++i) conPuts(MSG_RULE_CHAR);
    conGotoXY(1, 1);
    conClearEol();
    conPuts("PATH:");
    conSetAttr(ATTR_VALUE);
    // A longer directory shows its end, after "...", as the running list and
    // the final prompt do.
    const char* dir = textAt(resultStore.entryDir, position);
    if (strlen(dir) > PATH_SPACE) {
        while (strlen(dir) > PATH_SPACE - 3)
            dir += sjisCharWidth(dir, 0);
        conPuts("...");
    }
    conPrintf("%s", dir);
    conSetAttr(ATTR_NORMAL);
    conWindow(1, 5, SCREEN_WIDTH, listRows + 4);
}

void drawPage(int first)
{
    conWindow(1, 5, SCREEN_WIDTH, listRows + 4);
    conClearWindow();
    for (int k = 0; k < listRows && first + k < shownCount(); ++k) {
        conPrintf("%5d:", numberAt(first + k));
        putPlainText(textAt(resultStore.entryText, first + k));
        if (conWhereY() != listRows) conPuts("\r\n");
    }
    conGotoXY(1, 1);
}

void drawPlainEntry(int position)
{
    int row = conWhereY();
    conSetAttr(ATTR_NORMAL);
    conPrintf("%5d:", numberAt(position));
    putPlainText(textAt(resultStore.entryText, position));
    // The current row may have been wider than the plain one.
    conClearEol();
    conGotoXY(1, row);
}

void drawCurrentEntry(int position)
{
    int row = conWhereY();
    const char* text = textAt(resultStore.entryText, position);
    conPrintf("%5d:", numberAt(position));

    char work[WORK_SIZE] = " >";
    size_t length = strlen(text);
    if (2 + length > ROW_TEXT_MAX) {
        size_t keep = fitBytes(text, CURRENT_KEEP);
        memcpy(work + 2, text, keep);
        strcpy(work + 2 + keep, " >...");
    } else {
        memcpy(work + 2, text, length + 1);
    }

    if (selection.chainLevel < 1) selection.chainLevel = 1;
    if (selection.chainLevel > MAX_CHAIN_LEVEL) selection.chainLevel = MAX_CHAIN_LEVEL;
    int levels = countComponents(text);
    if (levels < 1) levels = 1;
    if (levels < selection.chainLevel) selection.chainLevel = levels;

    conSetAttr(ATTR_VALUE);
    // Tokens between runs of '>'; the first one is the blank of the prefix.
    int k = 0;
    const char* p = work;
    size_t componentLength;
    while ((p = nextComponent(p, &componentLength)) != nullptr) {
        int width = static_cast<int>(componentLength);
        if (k > 0) {
            if (k > 1) conPuts(">");
            if (k == selection.chainLevel) {
                setHighlightAttr();
                conPrintf("%.*s", width, p);
                conSetAttr(ATTR_VALUE);
            } else {
                conPrintf("%.*s", width, p);
            }
        }
        ++k;
        p += width;
    }
    conGotoXY(1, row);
    conSetAttr(ATTR_NORMAL);
}
