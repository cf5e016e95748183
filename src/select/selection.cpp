// The selection screen's key loop: moving through the list, choosing the
// component, running commands, and leaving, possibly in the entry's directory.
#include <cstring>

#include "command/command.h"
#include "console/console.h"
#include "console/messages.h"
#include "core/dos_paths.h"
#include "core/result_store.h"
#include "core/run_state.h"
#include "core/selection.h"
#include "core/sjis.h"
#include "core/text.h"
#include "platform/platform.h"
#include "search/search.h"
#include "select/select.h"

// The list's own key codes, after translation; every other key stays itself.
enum {
    KEY_LEFT = 6,
    KEY_RIGHT = 7,
    KEY_NEXT_PAGE = 8,
    KEY_NEXT = 10,
    KEY_PREVIOUS = 11,
    KEY_PREVIOUS_PAGE = 12,
};

namespace {

struct KeyTranslation {
    int key;
    int listKey;
};

const KeyTranslation plainKeys[] = {
    {KEY_BACKSPACE, KEY_LEFT},
    {KEY_CTRL_L, KEY_RIGHT},
};

const KeyTranslation scanKeys[] = {
    {SCAN_UP, KEY_PREVIOUS},
    {SCAN_PAGE_UP, KEY_NEXT_PAGE},   // ROLL UP shows the next page
    {SCAN_LEFT, KEY_LEFT},
    {SCAN_RIGHT, KEY_RIGHT},
    {SCAN_DOWN, KEY_NEXT},
    {SCAN_PAGE_DOWN, KEY_PREVIOUS_PAGE},
};

}  // namespace

enum {
    COMMAND_SIZE = 80,
    FILTER_SHOWN = 50,       // bytes of the filter the rule row shows
    PROMPT_DIR_WIDTH = 59,   // what fits behind the question on the prompt's first row
};

static int current;           // position of the current entry in the list as shown
static int listCount;         // entries in the list as shown
static int savedX, savedY;    // cursor in listWindow while a row is redrawn

static void redrawAll();

// A terminal made lower or higher while the list waits for a key gets the
// list laid out for its new height at once.
static void repaintAfterResize()
{
    if (followScreenHeight(1)) redrawAll();
}

static int readListKey()
{
    conSetResizeHandler(repaintAfterResize);
    int c = conGetKey();
    conSetResizeHandler(nullptr);
    return c;
}

template <size_t N>
static int translate(const KeyTranslation (&table)[N], int key)
{
    for (const KeyTranslation& t : table)
        if (t.key == key) return t.listKey;
    return key;
}

static int readKey()
{
    dosFlushKeys();
    ringBell();
    int c = readListKey();
    if (!isExtendedKey(c)) return translate(plainKeys, c);
    // No flush between the two bytes of a two-byte key.
    return translate(scanKeys, readListKey());
}

static void rememberCursor()
{
    savedX = conWhereX();
    savedY = conWhereY();
}

static void showFirstPage()
{
    current = 0;
    drawPathLine(0);
    drawPage(0);
}

static void showCurrentAgain()
{
    selection.chainLevel = MAX_CHAIN_LEVEL;
    drawCurrentEntry(current);
}

static void drawFilterRow();

static void redrawAll()
{
    followScreenHeight(1);   // a resize while a key was awaited or a command ran
    drawHeader();
    if (listFiltered()) drawFilterRow();
    drawPathLine(current);
    drawPage(current / listRows * listRows);
    // The current entry's row; pages are aligned, and a command may have
    // changed the number of rows.
    conGotoXY(1, current % listRows + 1);
    drawCurrentEntry(current);
}

static void nextEntry()
{
    if (current + 1 >= listCount) return;
    if (conWhereY() == listRows) {
        ++current;
        drawPathLine(current);
        drawPage(current);
    } else {
        rememberCursor();
        drawPlainEntry(current);
        drawPathLine(current + 1);
        conGotoXY(savedX, savedY + 1);
        ++current;
    }
    showCurrentAgain();
}

static void previousEntry()
{
    int y = conWhereY();
    if (y == 1 && current < listRows) {
        showFirstPage();
    } else if (y == 1) {
        drawPathLine(current - 1);
        drawPage(current - listRows);
        --current;
        conGotoXY(1, listRows);
    } else {
        rememberCursor();
        drawPlainEntry(current);
        drawPathLine(current - 1);
        conGotoXY(savedX, savedY - 1);
        --current;
    }
    showCurrentAgain();
}

static void nextPage()
{
    int n = current / listRows * listRows + listRows;
    if (n >= listCount) return;
    current = n;
    drawPathLine(n);
    drawPage(n);
    showCurrentAgain();
}

static void previousPage()
{
    int p = current / listRows * listRows - listRows;
    if (p < 0) {
        showFirstPage();
    } else {
        current = p;
        drawPathLine(p);
        drawPage(p);
    }
    showCurrentAgain();
}

static void runOnCurrent(const char* command)
{
    char buffer[COMMAND_SIZE];
    copyText(buffer, command, sizeof buffer);
    int index = shownEntry(current);
    copyText(selection.selectedEntry, resultStore.entryText[index], sizeof selection.selectedEntry);
    copyText(selection.selectedDir, resultStore.entryDir[index], sizeof selection.selectedDir);
    selection.selectedOrigin = resultStore.entryOrigin[index];
    runCommand(buffer);
    conWindow(1, 1, SCREEN_WIDTH, listRows + 4);
    conClearWindow();
    redrawAll();
}

static void openTemplates()
{
    editTemplates();
    redrawAll();
}

// Returns 1 when the user confirmed leaving.
static int askToQuit()
{
    confirmQuit();
    int done = RunState == RUN_ABORTED;
    RunState = RUN_OK;
    selection.chainLevel = MAX_CHAIN_LEVEL;
    redrawAll();
    return done;
}

static void previousComponent()
{
    --selection.chainLevel;
    drawCurrentEntry(current);
}

static void nextComponent()
{
    ++selection.chainLevel;
    drawCurrentEntry(current);
}

static void runDefault() { runOnCurrent("  " PLACEHOLDER); }

// While browsing a narrowed list the rule under the banner shows the filter
// and how many entries it leaves.
static void drawFilterRow()
{
    conWindow(1, 2, SCREEN_WIDTH, 2);
    conSetAttr(ATTR_NORMAL);
    conClearEol();
    conPuts(MSG_RULE_CHAR);
    conPuts(MSG_FILTER_LABEL);
    conSetAttr(ATTR_VALUE);
    size_t length = strlen(listFilter);
    size_t keep = sjisCut(listFilter, length, FILTER_SHOWN);
    conPrintf("%.*s%s", static_cast<int>(keep), listFilter, keep < length ? "..." : "");
    conSetAttr(ATTR_NORMAL);
    conPrintf(MSG_FILTER_COUNT, listCount);
    while (conWhereX() <= RULE_WIDTH) conPuts(MSG_RULE_CHAR);
    conWindow(1, 5, SCREEN_WIDTH, listRows + 4);
}

// The position of store index `index` in the list as shown, else of the
// first entry shown after it, else of the last one; -1 for an empty list.
static int positionNear(int index)
{
    int count = shownCount();
    for (int p = 0; p < count; ++p)
        if (shownEntry(p) >= index) return p;
    return count - 1;
}

// The list under the filter line as the filter now leaves it, with the entry
// that would be current; then back to the editor on the prompt rows.
static void showNarrowed(int position)
{
    int page = position < 0 ? 0 : position / listRows * listRows;
    drawPathLine(position);
    drawPage(page);
    if (position >= 0) {
        conGotoXY(1, position % listRows + 1);
        selection.chainLevel = MAX_CHAIN_LEVEL;
        drawCurrentEntry(position);
    }
    conWindow(1, 1, SCREEN_WIDTH, 2);
    conSetAttr(ATTR_NOTICE);
    conPuts(MSG_FILTER_PROMPT);
    conPrintf(MSG_FILTER_COUNT, shownCount());
    conSetAttr(ATTR_NORMAL);
    conClearEol();
    conSetAttr(ATTR_VALUE);
    placeEditCursor();
}

static void dropTrailingBlanks(char* text)
{
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
}

// '/': the filter line. Every key narrows the list at once; Enter keeps the
// filter (not while it leaves nothing), Esc clears it.
static void editFilter()
{
    int kept = shownEntry(current);
    int keptLevel = selection.chainLevel;
    openPromptLine();
    conSetAttr(ATTR_VALUE);
    conGotoXY(1, 2);
    startLineEdit(listFilter, 0);
    int position = current;
    showNarrowed(position);
    for (;;) {
        int outcome = editLineKey(listFilter, conGetKey());
        if (outcome == EDIT_CANCELLED) listFilter[0] = '\0';
        if (outcome == EDIT_CANCELLED || (outcome == EDIT_CONFIRMED && shownCount() > 0)) break;
        applyListFilter();
        position = positionNear(kept);
        showNarrowed(position);
    }
    conSetCursor(CURSOR_HIDDEN);
    dropTrailingBlanks(listFilter);
    applyListFilter();
    listCount = shownCount();
    current = positionNear(kept);
    selection.chainLevel = shownEntry(current) == kept ? keptLevel : MAX_CHAIN_LEVEL;
    conSetAttr(ATTR_NORMAL);
    redrawAll();
}

namespace {

struct ListKey {
    int key;
    void (*run)();
};

// Each move has its key and a digit of the numeric keypad or two; the space
// bar also moves on.
const ListKey listKeys[] = {
    {KEY_LEFT, previousComponent},
    {'4', previousComponent},
    {KEY_RIGHT, nextComponent},
    {'6', nextComponent},
    {KEY_NEXT, nextEntry},
    {' ', nextEntry},
    {'2', nextEntry},
    {KEY_PREVIOUS, previousEntry},
    {'5', previousEntry},
    {'8', previousEntry},
    {KEY_NEXT_PAGE, nextPage},
    {'7', nextPage},
    {KEY_PREVIOUS_PAGE, previousPage},
    {'9', previousPage},
    {KEY_ENTER, runDefault},
    {',', openTemplates},
    {'.', openTemplates},
    {'0', openTemplates},
    {'?', openTemplates},
    {'/', editFilter},
};

}  // namespace

// A letter runs its template; other keys do nothing.
static void act(int c)
{
    for (const ListKey& k : listKeys) {
        if (k.key == c) {
            k.run();
            return;
        }
    }
    if (c >= 'a' && c <= 'z') c -= 32;
    if (c >= 'A' && c <= 'Z') {
        ensureCommandTable();
        runOnCurrent(CommandTable[c - 'A']);
    }
}

// The directory as it fits behind the question: its end, after "...".
static const char* promptDirTail(const char* dir)
{
    size_t length = strlen(dir);
    if (length <= PROMPT_DIR_WIDTH) return dir;
    size_t from = 0;
    while (length - from > PROMPT_DIR_WIDTH - 3)
        from += sjisCharWidth(dir, from);
    return dir + from;
}

static void leave()
{
    restoreKeyDefs();
    RunState = RUN_OK;
    openPromptLine();
    int index = shownEntry(current);
    copyText(selection.selectedDir, resultStore.entryDir[index], sizeof selection.selectedDir);
    conPuts(MSG_CHANGE_DIR);
    conSetAttr(ATTR_VALUE);
    const char* shown = promptDirTail(selection.selectedDir);
    conPrintf("%s%s\r\n", shown == selection.selectedDir ? "" : "...", shown);
    conSetAttr(ATTR_NORMAL);
    askQuitOrChange();
    if (RunState != RUN_OK) return;
    // A directory read from a result file may name its drive in lower case.
    dosSetDrive(driveOf(selection.selectedDir));
    // The very directory the walk found (a catalogue's entry says nothing).
    DosFound found{};
    copyText(found.dir, selection.selectedDir, sizeof found.dir);
    found.dirSpellings = resultStore.entryOrigin[index].dirSpellings;
    dosChDir(selection.selectedDir, resultStore.entryOrigin[index].nameLength > 0 ? &found : nullptr);
    dosMarkLeaveDirectory();
}

void runSelection()
{
    if (resultStore.entryCount > MAX_RESULTS) resultStore.entryCount = MAX_RESULTS;
    if (resultStore.limitCount != 0) resultStore.entryCount = resultStore.limitCount;
    if (resultStore.entryCount > MAX_RESULTS) resultStore.entryCount = MAX_RESULTS;
    resetListFilter();
    listCount = shownCount();

    drawHeader();
    showFirstPage();
    showCurrentAgain();
    initConsoleMode();

    int done = 0;
    while (!done) {
        int c = readKey();
        if (followScreenHeight(1)) redrawAll();
        if (c == KEY_ESC)
            done = askToQuit();
        else
            act(c);
    }
    leave();
}
