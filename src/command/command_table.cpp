// The 26 command templates A to Z, filled once at start from ZEK.CFG.
#include <cstdlib>
#include <cstring>

#include "command/command.h"
#include "console/console.h"
#include "core/sjis.h"
#include "platform/platform.h"
#include "search/search.h"

char* CommandTable[TEMPLATE_COUNT];

namespace {

enum {
    READ_UNIT = 126,          // one read per template, the newline counted
    CFG_READ_MAX = 65536,     // the part of the file that can reach the 26 templates
};

char cfgRaw[CFG_READ_MAX + 1];
char cfgText[CFG_READ_MAX + 1];

[[noreturn]] void outOfMemory()
{
    conSetCursor(CURSOR_NORMAL);
    dosExit(4);
}

void storeTemplate(int slot, const char* text, size_t length)
{
    char* copy = static_cast<char*>(malloc(length + 1));
    if (!copy) outOfMemory();
    memcpy(copy, text, length);
    copy[length] = '\0';
    free(CommandTable[slot]);
    CommandTable[slot] = copy;
}

// Reads the start of the file as text mode does: CRs dropped, Ctrl-Z ends it.
// Returns the length.
size_t readConfigText(DosFile* file)
{
    long got = dosRead(cfgRaw, CFG_READ_MAX, file);
    size_t length = got > 0 ? static_cast<size_t>(got) : 0;
    if (length == CFG_READ_MAX) {
        // Keep whole lines only; what follows is far behind the 26th.
        while (length > 0 && cfgRaw[length - 1] != '\n') length--;
    }
    size_t out = 0;
    for (size_t i = 0; i < length; i++) {
        if (cfgRaw[i] == '\x1A') break;
        if (cfgRaw[i] == '\r' || cfgRaw[i] == '\0') continue;
        cfgRaw[out++] = cfgRaw[i];
    }
    cfgRaw[out] = '\0';
    return out;
}

// A file written in UTF-8 (non-ASCII and valid as such) becomes CP932; any
// other is taken as the CP932 it is. A byte-order mark in front of UTF-8 is
// not part of the first template.
const char* asCp932(const char* text)
{
    const char* body = text;
    if (strncmp(text, "\xEF\xBB\xBF", 3) == 0) body = text + 3;
    int ascii = 1;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(body); *p; p++)
        if (*p >= 0x80) ascii = 0;
    if ((!ascii || body != text) && dosUtf8ToCp932(body, cfgText, sizeof cfgText) == 0) return cfgText;
    return text;
}

// The 79-byte cut, never through the middle of a double-byte character.
size_t templateLength(const char* text, size_t length)
{
    return sjisCut(text, length, TEMPLATE_MAX);
}

void storeDefault(int slot)
{
    char text[3] = {static_cast<char>('A' + slot), ':', '\0'};
    storeTemplate(slot, text, 2);
}

}  // namespace

void loadCommandTable()
{
    DosFile* file = dosOpenSearched("ZEK.CFG", 1, DOS_READ_BINARY);
    if (!file) {
        // No file, or one that cannot be read: the templates A: to Z:.
        for (int slot = 0; slot < TEMPLATE_COUNT; slot++) storeDefault(slot);
        return;
    }
    readConfigText(file);
    dosClose(file);

    const char* p = asCp932(cfgRaw);
    for (int slot = 0; slot < TEMPLATE_COUNT; slot++) {
        if (!*p) {
            storeDefault(slot);   // the file has fewer lines than letters
            continue;
        }
        size_t length = 0;
        while (length < READ_UNIT && p[length] && p[length] != '\n') length++;
        int newline = length < READ_UNIT && p[length] == '\n';
        storeTemplate(slot, p, templateLength(p, length));
        p += length + newline;
    }
}

void ensureCommandTable()
{
    if (!CommandTable[0]) loadCommandTable();
}

void resetCommandTable()
{
    for (char*& text : CommandTable) {
        free(text);
        text = nullptr;
    }
}
