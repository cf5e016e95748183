// The one-line editor of the prompt window: Shift-JIS aware moves and
// deletes, insert and overwrite, Enter to confirm and Esc to cancel.
#include <cstring>

#include "command/command.h"
#include "console/console.h"
#include "console/messages.h"
#include "core/run_state.h"
#include "core/sjis.h"
#include "platform/platform.h"
#include "search/search.h"

enum {
    LINE_MAX = 79,            // bytes of text kept by every rewrite
    INSERT_MARK_COLUMN = 78,  // on the prompt's first row
};

static int editRow;           // the window row the text stands on
static int cursorIndex;
static int insertMode;

static int charWidth(const char* text, int index)
{
    return static_cast<int>(sjisCharWidth(text, static_cast<size_t>(index)));
}

// Width of the character in front of `index`, found from the start of the
// text: a trail byte can look like a lead byte.
static int widthBefore(const char* text, int index)
{
    int start = 0;
    for (int i = 0; i < index; i += charWidth(text, i)) start = i;
    return index - start;
}

static int fitBytes(const char* text, int limit)
{
    return static_cast<int>(sjisCut(text, strlen(text), static_cast<size_t>(limit)));
}

// Cuts the text to LINE_MAX bytes; a double-byte character split by the cut
// becomes a blank.
static void cutLine(char* text)
{
    if (strlen(text) <= LINE_MAX) return;
    int keep = fitBytes(text, LINE_MAX);
    while (keep < LINE_MAX) text[keep++] = ' ';
    text[LINE_MAX] = '\0';
}

static void placeCursor()
{
    int column = cursorIndex < LINE_MAX ? cursorIndex + 1 : LINE_MAX + 1;
    conGotoXY(column, editRow);
}

static void rewriteLine(char* text)
{
    conGotoXY(1, editRow);
    cutLine(text);
    conPuts(text);
    placeCursor();
}

// Removes `width` bytes at the cursor and blanks the columns they leave.
static void removeAtCursor(char* text, int width)
{
    char* at = text + cursorIndex;
    memmove(at, at + width, strlen(at + width) + 1);
    size_t length = strlen(text);
    for (int i = 0; i < width; ++i) strcat(text, " ");
    rewriteLine(text);
    if (length < strlen(text)) text[length] = '\0';
}

static void toggleInsert(char*)
{
    insertMode = !insertMode;
    conSetCursor(insertMode ? CURSOR_HALF : CURSOR_BLOCK);
    int column = conWhereX();
    conGotoXY(INSERT_MARK_COLUMN, 1);
    conPuts(" ");
    conGotoXY(column, editRow);
}

static void moveLeft(char* text)
{
    if (cursorIndex == 0) return;
    cursorIndex -= widthBefore(text, cursorIndex);
    placeCursor();
}

static void moveRight(char* text)
{
    if (text[cursorIndex] == '\0') {
        // Moving past the end extends the text with blanks.
        text[cursorIndex] = ' ';
        text[cursorIndex + 1] = '\0';
        cursorIndex += 1;
    } else {
        cursorIndex += charWidth(text, cursorIndex);
    }
    if (cursorIndex > LINE_MAX) {
        cutLine(text);
        cursorIndex = LINE_MAX;
    }
    placeCursor();
}

static void deleteAtCursor(char* text)
{
    if (text[cursorIndex] == '\0') return;
    removeAtCursor(text, charWidth(text, cursorIndex));
}

static void deleteBack(char* text)
{
    if (cursorIndex == 0) return;
    int width = widthBefore(text, cursorIndex);
    cursorIndex -= width;
    removeAtCursor(text, width);
}

static void storeByte(char* text, int byte)
{
    char* at = text + cursorIndex;
    if (insertMode)
        memmove(at + 1, at, strlen(at) + 1);
    else if (*at == '\0')
        at[1] = '\0';
    *at = static_cast<char>(byte);
    cursorIndex = cursorIndex < LINE_MAX ? cursorIndex + 1 : LINE_MAX;
    rewriteLine(text);
}

namespace {

struct EditKey {
    int key;
    void (*run)(char* text);
};

const EditKey scanKeys[] = {
    {SCAN_LEFT, moveLeft},
    {SCAN_RIGHT, moveRight},
    {SCAN_INSERT, toggleInsert},
    {SCAN_DELETE, deleteAtCursor},
};

const EditKey controlKeys[] = {
    {KEY_CTRL_B, toggleInsert},
    {KEY_CTRL_C, deleteAtCursor},
    {KEY_BACKSPACE, deleteBack},
    {KEY_CTRL_L, moveRight},
};

}  // namespace

// Runs the key's action from `table`; 0 when the table has no such key.
template <size_t N>
static int runEditKey(const EditKey (&table)[N], int key, char* text)
{
    for (const EditKey& k : table) {
        if (k.key == key) {
            k.run(text);
            return 1;
        }
    }
    return 0;
}

void showEditPrompt()
{
    openPromptLine();
    conSetAttr(ATTR_NOTICE);
    conPuts(MSG_EDIT_PROMPT);
    conSetAttr(ATTR_VALUE);
    ringBell();
}

void startLineEdit(char* editBuffer, int cursorAtStart)
{
    conSetCursor(CURSOR_HALF);
    insertMode = 1;
    editRow = conWhereY();

    int length = static_cast<int>(strlen(editBuffer));
    while (length > 1 && editBuffer[length - 1] == ' ') --length;
    editBuffer[length] = '\0';
    if (length >= 3) {
        editBuffer[length++] = ' ';
        editBuffer[length] = '\0';
    }
    // A longer text (79 bytes and the blank) stands whole until the first rewrite.
    cursorIndex = length <= LINE_MAX + 1 ? length : LINE_MAX + 1;
    conPrintf("%.*s", fitBytes(editBuffer, LINE_MAX), editBuffer);
    placeCursor();
    if (cursorAtStart == 1) {
        cursorIndex = length < 1 ? length : 1;
        placeCursor();
    }
}

int editLineKey(char* editBuffer, int key)
{
    if (isExtendedKey(key)) {
        runEditKey(scanKeys, conGetKey(), editBuffer);
        return EDIT_GOING;
    }
    if (key == KEY_ENTER) return EDIT_CONFIRMED;
    if (key == KEY_ESC) return EDIT_CANCELLED;
    if (!runEditKey(controlKeys, key, editBuffer) && key >= KEY_FIRST_PRINTABLE && key <= 255)
        storeByte(editBuffer, key);
    return EDIT_GOING;
}

void placeEditCursor()
{
    placeCursor();
}

int editLine(char* editBuffer, int cursorAtStart)
{
    startLineEdit(editBuffer, cursorAtStart);
    int outcome;
    while ((outcome = editLineKey(editBuffer, conGetKey())) == EDIT_GOING) {
    }
    RunState = outcome == EDIT_CONFIRMED ? RUN_OK : RUN_ABORTED;
    conSetCursor(CURSOR_HIDDEN);
    return outcome == EDIT_CONFIRMED ? 0 : 1;
}
