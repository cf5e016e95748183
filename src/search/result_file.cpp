// The result file: W appends every match under its directory line, R reads
// such a catalogue back and records its lines as if the disks had just been
// searched.
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "driver/state.h"
#include "search/search.h"

namespace {

// A line of up to TEXT_SIZE - 1 bytes and its line end.
enum { READ_SIZE = TEXT_SIZE + 1 };

char lineBuf[READ_SIZE];
size_t lineLength;   // of lineBuf, without its line end
// Where the first '>' of lineBuf stands.
const size_t NO_ARROW = ~size_t(0);
size_t firstArrowAt;
int haveDir;   // curDir holds the directory line in force

// A file that does not begin with a directory line ends the program.
void checkFormat()
{
    char head[4] = "";
    DosFile* file = dosOpen(resultPath, DOS_READ_TEXT);
    if (file) {
        if (!dosGets(head, sizeof head, file)) head[0] = '\0';
        dosClose(file);
    }
    if (head[0] == '\0' || head[1] != ':' || head[2] != '\\') {
        conSetCursor(2);
        dosExit(1);
    }
}

// Copies `length` bytes of a line into lineBuf, up to the first NUL (a line
// ends there); returns the length copied and sets firstArrowAt.
size_t takeLine(const char* line, size_t length)
{
    const char* nul = static_cast<const char*>(memchr(line, '\0', length));
    size_t end = nul ? static_cast<size_t>(nul - line) : length;
    memcpy(lineBuf, line, end);
    lineBuf[end] = '\0';
    const char* arrow = static_cast<const char*>(memchr(lineBuf, '>', end));
    firstArrowAt = arrow ? static_cast<size_t>(arrow - lineBuf) : NO_ARROW;
    return end;
}

// Reads the next line into lineBuf, without its line end; 1
// for a line that fits, 0 for a directory line that was too long and 2 for
// another (either skipped to its end), -1 at the end of the file. A NUL ends
// the line where it stands.
int readLine(DosFile* file)
{
    size_t len;
    const char* line = dosGetLine(file, READ_SIZE - 1, &len);
    if (!line) return -1;
    size_t kept = takeLine(line, len);
    lineLength = kept;
    if (kept == len && line[len - 1] == '\n') {
        lineBuf[--lineLength] = '\0';
        return 1;
    }
    if (kept < READ_SIZE - 1) return 1;   // the last line without a line end, or cut at a NUL
    // Longer than any line the program writes: pass over the rest of it.
    int isDirLine = line[1] == ':';
    while ((line = dosGetLine(file, 255, &len)))   // a NUL in front hides the '\n'
        if (line[len - 1] == '\n' && !memchr(line, '\0', len - 1)) break;
    return isDirLine ? 0 : 2;
}

// Copies text[from, to) into out; -1 when it does not fit.
int copyPiece(char* out, size_t size, const char* from, const char* to)
{
    if (size_t(to - from) >= size) return -1;
    memmove(out, from, static_cast<size_t>(to - from));   // a call: faster than an inlined block move for short pieces
    out[to - from] = '\0';
    return 0;
}

// The first word: the text before the first '>', without its blanks on either
// side.
void findFirstWord(const char* line, const char* firstArrow, const char** start, const char** end)
{
    const char* stop = firstArrow ? firstArrow : line + lineLength;
    while (*line == ' ') line++;
    while (stop > line && stop[-1] == ' ') stop--;
    if (stop < line) stop = line;
    *start = line;
    *end = stop;
}

// Splits at '.' into the name part (before the first '.') and the extension
// part (between the first and the second '.').
void splitAtDots(const char* text, char* namePart, char* extPart, size_t size)
{
    const char* end = text + strlen(text);
    const char* dot = strchr(text, '.');
    copyPiece(namePart, size, text, dot ? dot : end);
    extPart[0] = '\0';
    if (dot) {
        const char* dot2 = strchr(dot + 1, '.');
        copyPiece(extPart, size, dot + 1, dot2 ? dot2 : end);
    }
}

// Splits a file's name as the directory enumeration does: the name part before
// its last '.', the extension after it. For a name with one '.' this is the
// same split as the mask's, and a long name such as A.B.LZH is taken as an
// archive here as it was on the disk.
void splitAtLastDot(const char* text, char* namePart, char* extPart, size_t size)
{
    const char* end = text + strlen(text);
    const char* dot = strrchr(text, '.');
    copyPiece(namePart, size, text, dot ? dot : end);
    extPart[0] = '\0';
    if (dot) copyPiece(extPart, size, dot + 1, end);
}

// The archive mask's name and extension parts, split once per reading.
char maskName[ARCHIVE_MASK_SIZE], maskExt[ARCHIVE_MASK_SIZE];

// The archive test: the word's name and extension parts against the mask's.
int matchesArchiveMask(const char* word)
{
    static char wordName[DOS_PATH_SIZE], wordExt[DOS_PATH_SIZE];
    splitAtLastDot(word, wordName, wordExt, sizeof wordName);
    upcaseSjis(wordName);
    upcaseSjis(wordExt);
    return matchPattern(maskName, wordName) == 0 && matchPattern(maskExt, wordExt) == 0;
}

// The rest of an entry line, from its first '>' on, taken apart where it
// stands: the member behind the last '>' (without trailing blanks) and the
// chain of nested archives in front of it, each ended by a NUL.
void takeApart(char* rest, size_t length, const char** innerName, const char** chainText)
{
    while (length > 0 && rest[length - 1] == '>') length--;
    char* end = rest + length;
    char* arrow = static_cast<char*>(memrchr(rest, '>', length));
    char* inner = arrow ? arrow + 1 : rest;
    char* innerEnd = end;
    while (innerEnd > inner && innerEnd[-1] == ' ') innerEnd--;
    *innerEnd = '\0';
    *innerName = inner;
    *chainText = "";
    if (arrow) {
        char* chain = rest;
        while (*chain == ' ' && chain < arrow) chain++;
        *arrow = '\0';
        *chainText = chain;
    }
}

// An entry that would climb out of its directory (a path, "..", a drive)
// is left out; the reading goes on.
void refuseEntry(const char* text)
{
    conPrintf(MSG_UNSAFE_ENTRY, haveDir ? curDir : "", text);
}

int countArrows(const char* text, int upTo)
{
    int n = 0;
    for (; *text && n < upTo; text++)
        if (*text == '>') n++;
    return n;
}

// One line of the catalogue (lineLength bytes), as written: the names keep
// their case, so a command on an entry finds the host's file; the tests of
// names and the archive mask ignore case. Most names do not match: they are
// told apart before anything is copied, with the key poll recordMatch would
// have made.
void searchLine(char* line, int maskTakesAll)
{
    if (lineLength > 1 && line[1] == ':') {
        haveDir = copyPiece(curDir, sizeof curDir, line, line + lineLength) == 0;
        if (curDir[0] >= 'a' && curDir[0] <= 'z') curDir[0] = static_cast<char>(curDir[0] - 0x20);
        return;
    }
    if (!lineLength || !haveDir) return;
    char* firstArrow = firstArrowAt == NO_ARROW ? nullptr : line + firstArrowAt;
    const char *word, *wordEnd;
    findFirstWord(line, firstArrow, &word, &wordEnd);
    if (size_t(wordEnd - word) >= sizeof foundName) return;
    if (!firstArrow && maskTakesAll) {
        line[wordEnd - line] = '\0';   // nothing follows the word
        if (!matchesSpec(word)) {
            pollEscape();
            return;
        }
        if (!isFileName(word, static_cast<size_t>(wordEnd - word))) {
            refuseEntry(word);
            return;
        }
        copyPiece(foundName, sizeof foundName, word, wordEnd);
        recordMatch(foundName, "", "");
        return;
    }
    if (!maskTakesAll) {   // "*.*" passes every word
        copyPiece(foundName, sizeof foundName, word, wordEnd);
        if (!matchesArchiveMask(foundName)) return;
    }
    if (!optNlzh && (!optLzh || countArrows(line, 2) >= 2)) return;
    const char* innerName = "";
    const char* chainText = "";
    if (firstArrow) takeApart(firstArrow, lineLength - static_cast<size_t>(firstArrow - line), &innerName, &chainText);
    if (!matchesSpec(innerName)) {
        pollEscape();
        return;
    }
    // Checked on the matches only: most lines never get this far.
    if (!isFileName(word, static_cast<size_t>(wordEnd - word)) ||
        (firstArrow && !chainStaysInPlace(chainText, innerName))) {
        refuseEntry(innerName);
        return;
    }
    if (maskTakesAll) copyPiece(foundName, sizeof foundName, word, wordEnd);
    recordMatch(innerName, chainText, innerName);
}

}  // namespace

void searchResultFile()
{
    checkFormat();
    DosFile* file = dosOpen(resultPath, DOS_READ_TEXT);
    if (!file) return;
    haveDir = 0;
    int maskTakesAll = strcmp(archiveMask, "*.*") == 0;
    splitAtDots(archiveMask, maskName, maskExt, sizeof maskName);
    int got;
    while ((got = readLine(file)) >= 0) {
        pollEscape();
        if (RunState == RUN_ABORTED) break;
        if (got == 0) haveDir = 0;   // a directory line too long to hold
        if (got != 1) continue;
        searchLine(lineBuf, maskTakesAll);
    }
    dosClose(file);
}
