// The template screen: all 26 templates at once, each editable in the line
// editor. Edits last until the program ends; nothing is written back.
#include <cstdlib>
#include <cstring>

#include "command/command.h"
#include "console/console.h"
#include "console/messages.h"
#include "core/run_state.h"
#include "core/sjis.h"
#include "platform/platform.h"
#include "search/search.h"

enum {
    CELL_TEXT = 18,           // bytes of a template shown in its 20 columns
    FIELD = 16,               // the part behind the letter and the colon
    EDIT_SIZE = 128,
};

// The template as its cell shows it: filled with blanks and cut to 18 bytes;
// a double-byte character split by the cut becomes a blank.
static void makeCell(const char* text, char cell[CELL_TEXT + 1])
{
    if (!text) text = "";
    size_t i = sjisCut(text, strlen(text), CELL_TEXT);
    memcpy(cell, text, i);
    while (i < CELL_TEXT) cell[i++] = ' ';
    cell[CELL_TEXT] = '\0';
}

static void drawCell(const char* text)
{
    char cell[CELL_TEXT + 1];
    makeCell(text, cell);
    conSetAttr(ATTR_NORMAL);
    conPrintf("%.2s", cell);
    const char* field = cell + 2;
    if (field[0] == ' ') {
        conPuts(field);
    } else {
        // The program name is the word up to the first blank.
        const char* blank = strchr(field, ' ');
        int word = blank ? static_cast<int>(blank - field) : FIELD;
        setHighlightAttr();
        conPrintf("%.*s", word, field);
        conSetAttr(ATTR_NORMAL);
        if (word < FIELD) conPuts(field + word);
    }
    conPuts("  ");
}

void drawTemplateScreen()
{
    ensureCommandTable();
    conWindow(1, 3, SCREEN_WIDTH, 10);
    conClearWindow();
    for (int slot = 0; slot < TEMPLATE_COUNT; ++slot) drawCell(CommandTable[slot]);
    conSetAttr(ATTR_NOTICE);
    conPuts(MSG_TEMPLATE_NOTICE);
    int x = conWhereX();
    int y = conWhereY();
    conSetAttr(ATTR_NORMAL);
    drawRule(RULE_WIDTH);
    conGotoXY(x, y);
}

static int acceptable(const char* text, int letter)
{
    return RunState == RUN_OK && text[0] == letter && text[1] == ':' && text[2] != ' ';
}

static void editTemplate(int letter)
{
    int savedState = RunState;
    RunState = RUN_OK;
    char buffer[EDIT_SIZE];
    const char* old = CommandTable[letter - 'A'];
    strncpy(buffer, old ? old : "", TEMPLATE_MAX);
    buffer[TEMPLATE_MAX] = '\0';

    showEditPrompt();
    editLine(buffer, 0);
    size_t length = strlen(buffer);
    while (length > 0 && buffer[length - 1] == ' ') --length;
    buffer[length] = '\0';

    if (acceptable(buffer, letter)) {
        char* text = static_cast<char*>(malloc(length + 1));
        if (text) {
            memcpy(text, buffer, length + 1);
            free(CommandTable[letter - 'A']);
            CommandTable[letter - 'A'] = text;
        }
    }
    RunState = savedState;

    // The edit prompt stood over the banner and the rule.
    conSetAttr(ATTR_NORMAL);
    int rows = listRows;
    listRows = 0;
    drawTitle();
    drawRule(RULE_WIDTH);
    listRows = rows;
}

void editTemplates()
{
    for (;;) {
        drawTemplateScreen();
        dosFlushKeys();
        ringBell();
        int key = conGetKey();
        dosFlushKeys();
        if (key >= 'a' && key <= 'z') key -= 32;
        if (key < 'A' || key > 'Z') return;
        editTemplate(key);
    }
}
