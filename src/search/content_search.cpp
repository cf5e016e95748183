// Finding files by what they hold (--contains): the texts given, and the test
// of a file on disk, read in large blocks. Members of containers are tested
// by the archiver, one process per container (archive.cpp).
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "core/content_match.h"
#include "core/walk_position.h"
#include "core/run_state.h"
#include "core/text.h"
#include "platform/platform.h"
#include "search/search.h"

char containsText[MAX_CONTENT_TEXTS][CONTENT_TEXT_MAX + 1];
char containsUtf8[MAX_CONTENT_TEXTS][CONTENT_FORM_SIZE];
int containsCount;

namespace {

constexpr size_t CONTENT_BLOCK = 1 << 20;   // a file is read a megabyte at a time

ContentScan scan;
unsigned char* block;   // CONTENT_BLOCK and the bytes carried, allocated once
int presetAnswer = -1;  // the next file's answer, found ahead with its directory's files

int keepReading()
{
    pollEscape();
    return RunState == RUN_OK;
}

}  // namespace

void resetContentSearch()
{
    containsCount = 0;
    clearContentScan(&scan);
    free(block);
    block = nullptr;
    presetAnswer = -1;
}

int addContainsText(const char* text)
{
    if (text[0] == '\0') return CONTAINS_EMPTY;
    if (strlen(text) > CONTENT_TEXT_MAX) return CONTAINS_TOO_LONG;
    if (containsCount >= MAX_CONTENT_TEXTS) return CONTAINS_TOO_MANY;
    copyText(containsText[containsCount], text, sizeof containsText[0]);
    if (dosCp932ToUtf8(text, containsUtf8[containsCount], sizeof containsUtf8[0]) != 0)
        copyText(containsUtf8[containsCount], text, sizeof containsUtf8[0]);
    addContentText(&scan, containsText[containsCount], containsUtf8[containsCount]);
    ++containsCount;
    return 0;
}

// Whether the file `name` of the current directory holds every text. A file
// that cannot be read holds nothing.
int fileHoldsContent(const char* name)
{
    if (!block) block = static_cast<unsigned char*>(malloc(CONTENT_BLOCK + size_t{CONTENT_FORM_SIZE}));
    if (!block) return 0;
    int file = dosOpenRaw(name);
    if (file < 0) return 0;
    startContentScan(&scan);
    int holds = 0;
    size_t carried = 0;
    for (;;) {
        long got = dosReadRaw(file, block + carried, CONTENT_BLOCK);
        if (got <= 0) break;
        size_t size = carried + static_cast<size_t>(got);
        if (scanContentBlock(&scan, block, size)) {
            holds = 1;
            break;
        }
        if (static_cast<size_t>(got) < CONTENT_BLOCK) break;   // the end of the file
        carried = size < scan.carry ? size : scan.carry;
        memmove(block, block + size - carried, carried);
        // A large file: Esc is still heard.
        pollEscape();
        if (RunState != RUN_OK) break;
    }
    dosCloseRaw(file);
    return holds;
}

void filesHoldContent(const char* const* names, const int* spellings, int count, unsigned char* holds)
{
    dosFilesHoldContent(&scan, names, spellings, count, holds, keepReading);
}

void presetFileContent(int holds) { presetAnswer = holds == DOS_CONTENT_UNKNOWN ? -1 : holds; }

int searchesContent() { return containsCount != 0; }

int holdsContent(const char* chainText, const char* innerName)
{
    if (containsCount == 0) return 1;
    if (chainText[0] == '\0' && innerName[0] == '\0') {
        int preset = presetAnswer;
        presetAnswer = -1;
        return preset >= 0 ? preset : fileHoldsContent(walkPosition.foundName);
    }
    return memberHoldsContent(innerName);
}
