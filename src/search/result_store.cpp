// Match recording: the one place where a match is shown in the running list
// (or, in pipe mode, printed), written to the result file and kept in the
// result store.
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "core/entry_text.h"
#include "core/result_store.h"
#include "core/run_state.h"
#include "core/search_options.h"
#include "core/selection.h"
#include "core/sjis.h"
#include "core/walk_position.h"
#include "platform/platform.h"
#include "search/search.h"

unsigned resultByteBudget = MAX_RESULT_BYTES;

namespace {

// The store's own bookkeeping: the bytes its texts take against the budget,
// the copy of the current directory the entries share, whether the full store
// was noted, and the directory whose header the running list shows last.
unsigned storeBytes;
char* storedDir;
int limitShown;
char lastShownDir[DOS_PATH_SIZE];

enum {
    SHOWN_BYTES = 70,      // longer entry texts are cut here in the running list
    HEADER_BYTES = 79,     // longer directory headers are cut to stay on one row
    SEARCHING_COLUMNS = 10,
};

// The number of bytes of `text` to show when at most `limit` fit, never ending
// inside a double-byte character.
size_t cutLength(const char* text, size_t length, size_t limit)
{
    return sjisCut(text, length, limit);
}

char* copyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(malloc(length + 1));
    if (copy) memcpy(copy, text, length + 1);
    return copy;
}

// Whether an entry holds the directory text stored last (the entry stored
// last does, when any does).
bool storedDirIsTaken()
{
    unsigned stored = resultStore.entryCount < MAX_RESULTS ? resultStore.entryCount : unsigned(MAX_RESULTS);
    for (unsigned i = stored; i-- > 0;)
        if (resultStore.entryDir[i]) return resultStore.entryDir[i] == storedDir;
    return false;
}

void showDirectoryHeader()
{
    followScreenHeight(promptRow + 1);   // the running list fills a resized terminal
    conWindow(1, promptRow, SCREEN_WIDTH, listRows + 4);
    conClearWindow();
    conSetAttr(ATTR_VALUE);
    size_t length = strlen(walkPosition.curDir);
    if (length <= HEADER_BYTES) {
        conPrintf(" %s\r\n", walkPosition.curDir);
    } else {
        conPrintf(" %.*s...\r\n", static_cast<int>(cutLength(walkPosition.curDir, length, HEADER_BYTES - 3)),
                  walkPosition.curDir);
    }
    if (searchOptions.optWrite) writeResultLine(walkPosition.curDir);
    conSetAttr(ATTR_NORMAL);
    conWindow(1, promptRow + 1, SCREEN_WIDTH, listRows + 4);
    strcpy(lastShownDir, walkPosition.curDir);
    if (!storeIsFull()) {
        if (!storedDirIsTaken()) free(storedDir);
        storedDir = copyText(walkPosition.curDir, length);
        if (storedDir) storeBytes += static_cast<unsigned>(length + 1);
    }
}

// Composes the entry text in selectedEntry and returns its length.
size_t composeEntry(const char* chainText, const char* innerName)
{
    size_t at = 0;
    auto append = [&at](const char* text) {
        size_t length = strlen(text);
        if (length > TEXT_SIZE - 1 - at) length = TEXT_SIZE - 1 - at;
        memcpy(selection.selectedEntry + at, text, length);
        at += length;
    };
    append(walkPosition.foundName);
    while (at < COMPONENT_COLUMNS) selection.selectedEntry[at++] = ' ';
    append(chainText);
    if (chainText[0] || innerName[0]) append(">");
    append(innerName);
    selection.selectedEntry[at] = '\0';
    return at;
}

void noteStoreFull()
{
    resultStore.limitCount = resultStore.entryCount;
    limitShown = 1;
    eraseBack(SEARCHING_COLUMNS);
    conSetAttr(ATTR_NOTICE);
    conPuts(MSG_STORE_FULL);
    conSetAttr(ATTR_NORMAL);
    if (!searchOptions.optWrite) {
        waitAnyKey();
        dosFlushKeys();
        ringBell();
        conGetKey();
        conPuts("\r\n");
        RunState = RUN_ABORTED;
    }
    showSearching();
}

// Pipe mode: no running list and no store; the match goes to standard output
// and, with W, to the result file as the running list would write it.
void pipeMatch(const char* chainText, const char* innerName)
{
    // Only the result file needs the directory lines here; standard output gets full paths.
    if (searchOptions.optWrite && strcmp(walkPosition.curDir, lastShownDir) != 0) {
        writeResultLine(walkPosition.curDir);
        strcpy(lastShownDir, walkPosition.curDir);
    }
    if (searchOptions.optWrite) {
        composeEntry(chainText, innerName);
        writeResultLine(selection.selectedEntry);
    }
    resultStore.haveResults = 1;
    if (dosPipeMatch(walkPosition.curDir, walkPosition.foundName, chainText, innerName, !searchOptions.optRead) != 0) RunState = RUN_ABORTED;
}

// Records a match whose name passed the test, as the disk search would.
void recordTested(const char* chainText, const char* innerName)
{
    if (!holdsContent(chainText, innerName) || RunState != RUN_OK) return;
    if (conIsPipe()) {
        pipeMatch(chainText, innerName);
        return;
    }

    eraseBack(SEARCHING_COLUMNS);
    if (strcmp(walkPosition.curDir, lastShownDir) != 0) showDirectoryHeader();
    strcpy(selection.selectedDir, walkPosition.curDir);

    size_t length = composeEntry(chainText, innerName);
    size_t shown = cutLength(selection.selectedEntry, length, SHOWN_BYTES);
    conPrintf("%5u:%.*s%s\r\n", resultStore.entryCount + 1, static_cast<int>(shown), selection.selectedEntry,
              shown < length ? "..." : "");
    showSearching();
    if (searchOptions.optWrite) writeResultLine(selection.selectedEntry);
    resultStore.haveResults = 1;

    if (!storeIsFull()) {
        char* copy = copyText(selection.selectedEntry, length);
        if (copy) {
            resultStore.entryDir[resultStore.entryCount] = storedDir;
            // What the walk found; a result file line cannot tell.
            size_t nameLength = searchOptions.optRead ? 0 : strlen(walkPosition.foundName);
            resultStore.entryOrigin[resultStore.entryCount].nameLength = static_cast<uint16_t>(nameLength <= UINT16_MAX ? nameLength : 0);
            resultStore.entryOrigin[resultStore.entryCount].spelling = static_cast<uint8_t>(walkPosition.foundSpelling);
            resultStore.entryOrigin[resultStore.entryCount].dirSpellings = searchOptions.optRead ? 0 : walkPosition.curDirSpellings;
            storeBytes += static_cast<unsigned>(length + 1);
            resultStore.entryText[resultStore.entryCount] = copy;
        }
    }
    ++resultStore.entryCount;
    if (!limitShown && storeIsFull()) noteStoreFull();
}


}  // namespace

void resetResultStore()
{
    // The entries of one directory follow each other and share its text.
    const char* previousDir = nullptr;
    for (unsigned i = 0; i < MAX_RESULTS; i++) {
        free(resultStore.entryText[i]);
        char* dir = resultStore.entryDir[i];
        if (!dir || dir == previousDir) continue;
        if (dir == storedDir) storedDir = nullptr;
        previousDir = dir;
        free(dir);
    }
    free(storedDir);   // a directory no entry got into
    memset(&resultStore, 0, sizeof resultStore);
    storeBytes = 0;
    storedDir = nullptr;
    limitShown = 0;
    lastShownDir[0] = '\0';
}

int storeIsFull() { return storeBytes >= resultByteBudget || resultStore.entryCount >= MAX_RESULTS; }

void recordMatch(const char* name, const char* chainText, const char* innerName)
{
    pollEscape();
    if (RunState != RUN_OK) return;
    if (!matchesSpec(memberBaseName(name))) return;   // a member's path: its name
    recordTested(chainText, innerName);
}

void recordTestedFile(size_t length, int printable, int plain)
{
    // pollEscape has no key to take from the pipe console; holdsContent holds.
    if (printable && RunState == RUN_OK) {
        if (int printed = dosPipeCatalogueFile(walkPosition.curDir, walkPosition.foundName, length, plain)) {
            resultStore.haveResults = 1;
            if (printed < 0) RunState = RUN_ABORTED;
            return;
        }
    }
    recordTestedMatch("", "");
}

void recordTestedMatch(const char* chainText, const char* innerName)
{
    pollEscape();
    if (RunState != RUN_OK) return;
    recordTested(chainText, innerName);
}
