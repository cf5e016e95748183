// The search run: the status screen, the start prompt, the search over every
// path (or through the result file), the hand-over to the selection screen and
// the exit code; in pipe mode the search alone.
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "core/directories.h"
#include "core/dos_paths.h"
#include "core/result_store.h"
#include "core/run_state.h"
#include "core/search_argument.h"
#include "core/search_options.h"
#include "core/sjis.h"
#include "core/text.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "search/search.h"
#include "select/select.h"

namespace {

enum {
    NAME_PATTERN_BYTES = 8,
    EXT_PATTERN_BYTES = 3,
    CONTAINS_ROW_BYTES = 72,   // after the label, short of the last column
};

// Writes at most `limit` bytes of a pattern (`length` bytes), never half a
// double-byte character, and returns the columns written.
int putCut(const char* text, size_t length, int limit)
{
    int at = static_cast<int>(sjisCut(text, length, static_cast<size_t>(limit)));
    conPrintf("%.*s", at, text);
    return at;
}

void showConditions()
{
    const int values[6] = {searchOptions.optBeep, searchOptions.optSubdir, searchOptions.optLzh, searchOptions.optNlzh, searchOptions.optWrite, searchOptions.optRead};
    for (int i = 0; i < 6; ++i) {
        conSetAttr(ATTR_NORMAL);
        conPuts(MSG_CONDITION_LABELS[i]);
        conSetAttr(ATTR_VALUE);
        conPuts(onOffText(values[i]));
    }
    conPuts("\r\n");
}

void showPatternHeading()
{
    conSetAttr(ATTR_NORMAL);
    conPuts(MSG_PATTERN_HEADING);
    if (strstr(searchArgument.archiveMask, ".LZH")) {
        setHighlightAttr();
        conPrintf("%s", searchArgument.archiveMask);
        conSetAttr(ATTR_NORMAL);
        conPuts(MSG_INSIDE_ARCHIVE);
    }
    conPuts("\r\n");
    conSetAttr(ATTR_VALUE);
}

// One row per pattern pair: the name pattern in columns 8 to 15, the extension
// pattern from column 30. A list ending in "." also wants names without an
// extension, shown as the marker.
void showPatternRows()
{
    char exts[PATTERN_LIST_SIZE + 8];   // room for the marker
    strcpy(exts, searchArgument.extList);
    size_t extsLength = strlen(exts);
    if (extsLength && exts[extsLength - 1] == '.') strcat(exts, MSG_NO_EXT_MARK);

    const char* nameAt = searchArgument.nameList;
    const char* extAt = exts;
    size_t nameLength, extLength;
    nextToken(&nameAt, ',', &nameLength);   // the placeholder
    nextToken(&extAt, '.', &extLength);
    for (;;) {
        const char* name = nextToken(&nameAt, ',', &nameLength);
        const char* ext = nextToken(&extAt, '.', &extLength);
        if (!name && !ext) break;
        conPuts("       ");
        int width = name ? putCut(name, nameLength, NAME_PATTERN_BYTES) : 0;
        conPrintf("%*s              ", NAME_PATTERN_BYTES - width, "");
        if (ext) putCut(ext, extLength, EXT_PATTERN_BYTES);
        conPuts("\r\n");
    }
}

// The texts of --contains on a row of their own, each in 「」, a control
// byte as '?'; what does not fit ends in "...".
void showContainsRow()
{
    if (containsCount == 0) return;
    conSetAttr(ATTR_NORMAL);
    conPuts(MSG_LABEL_CONTAINS);
    conSetAttr(ATTR_VALUE);
    char row[CONTAINS_ROW_BYTES + 1];
    size_t used = 0;
    bool more = false;
    for (int i = 0; i < containsCount && !more; ++i) {
        char quoted[CONTENT_TEXT_MAX + 8];
        snprintf(quoted, sizeof quoted, "%s%s%s", MSG_OPEN_QUOTE, containsText[i], MSG_CLOSE_QUOTE);
        for (size_t j = 0; quoted[j] && !more; ++j) {
            if (used == CONTAINS_ROW_BYTES) {
                more = true;
                break;
            }
            row[used++] = static_cast<unsigned char>(quoted[j]) < 32 || quoted[j] == 127 ? '?' : quoted[j];
        }
    }
    row[used] = '\0';
    size_t keep = more ? sjisCut(row, used, CONTAINS_ROW_BYTES - 3) : used;
    conPrintf("%.*s%s\r\n", static_cast<int>(keep), row, more ? "..." : "");
}

void drawStatusScreen()
{
    initConsoleMode();
    restoreKeyDefs();
    drawTitle();
    drawRule(RULE_WIDTH);
    conPuts("\r\n");
    if (!searchOptions.optRead) {
        conPuts(MSG_LABEL_PATH);
        conSetAttr(ATTR_VALUE);
        showPathList(pathList);
    } else {
        conPuts(MSG_LABEL_FILE);
        conSetAttr(ATTR_VALUE);
        conPrintf("%s\r\n", directories.resultPath);
    }
    showConditions();
    showPatternHeading();
    showPatternRows();
    showContainsRow();
    conSetCursor(CURSOR_HIDDEN);
    conSetAttr(ATTR_NORMAL);
    drawRule(RULE_WIDTH);
    conPuts("\r\n");
    promptRow = conWhereY();
}

// Every drive touched by one search path goes back to where it was at start.
void returnToStartDirectories()
{
    dosChDir(directories.pathDriveDir);
    conSetAttr(ATTR_NORMAL);
    dosChDir(directories.startDir);
    dosChDir(directories.tmpDriveDir);
    dosSetDrive(driveOf(directories.startDir));
}

[[noreturn]] void endRun()
{
    conSetCursor(CURSOR_NORMAL);
    dosExit(RunState);
}

void searchPaths()
{
    for (int n = 1; selectSearchPath(pathList, n) == 0; ++n) {
        RunState = RUN_OK;
        walkDirectory();
        returnToStartDirectories();
        if (RunState == RUN_EXTRACT_FAILED || RunState == RUN_TEMP_FAILED) {
            closeResultFile();
            if (RunState == RUN_TEMP_FAILED) showTempFailure();
            endRun();
        }
        if (conIsPipe() && RunState == RUN_ABORTED) return;   // standard output is gone
        if (!searchOptions.optWrite && storeIsFull()) return;
    }
}

// The paths are checked as the status screen checks them, without drawing it.
// A drive that does not exist is reported like a directory that does not.
void checkPaths()
{
    const char* at = pathList;
    char path[TEXT_SIZE];   // as long as the whole list
    size_t length;
    nextToken(&at, ',', &length);   // the placeholder
    while (const char* token = nextToken(&at, ',', &length)) {
        copyToken(path, sizeof path, token, length);
        char letter = path[0];
        char where[DOS_PATH_SIZE];
        if (!(letter >= 'A' && letter <= 'Z') || dosGetCurDir(driveOf(path), where, sizeof where) != 0) {
            conPrintf(MSG_NOT_FOUND, path);
            RunState = RUN_ABORTED;
            endRun();
        }
        checkPath(path);
    }
}

[[noreturn]] void runPiped()
{
    if (!searchOptions.optRead) checkPaths();
    if (searchOptions.optWrite) {
        openResultFile();
        if (RunState == RUN_TEMP_FAILED) showTempFailure();
    }
    if (RunState == RUN_OK) {
        if (searchOptions.optRead)
            searchResultFile();
        else
            searchPaths();
    }
    if (closeResultFile() != 0) showTempFailure();
    // Every match was printed; the messages of damaged archives went to
    // standard error.
    if (runFailures.extractFailures && RunState != RUN_TEMP_FAILED) RunState = RUN_EXTRACT_FAILED;
    endRun();
}

[[noreturn]] void finish()
{
    if (searchOptions.optWrite && closeResultFile() != 0) {
        showTempFailure();
        endRun();
    }
    if (resultStore.haveResults && resultStore.entryText[0] && resultStore.entryDir[0]) {
        // The messages of damaged archives have been seen: leaving gives
        // its usual code.
        RunState = RUN_OK;
        runSelection();
        conWindow(1, 1, SCREEN_WIDTH, listRows + 4);
        conClearWindow();
    } else if (runFailures.extractFailures && RunState != RUN_TEMP_FAILED) {
        RunState = RUN_EXTRACT_FAILED;
    }
    endRun();
}

}  // namespace

const char* onOffText(int flag)
{
    if (!flag) return "OFF ";
    setHighlightAttr();
    return " ON ";
}

void runSearch()
{
    if (conIsPipe()) runPiped();
    drawStatusScreen();
    conPuts(MSG_START);
    askContinue();
    followScreenHeight(promptRow + 1);   // resized while the prompt waited
    conWindow(1, promptRow, SCREEN_WIDTH, listRows + 4);
    conClearWindow();
    if (searchOptions.optWrite) openResultFile();
    if (RunState == RUN_OK) {
        showSearching();
        if (searchOptions.optRead) {
            searchResultFile();
        } else {
            searchPaths();
        }
    }
    finish();
}
