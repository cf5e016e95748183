// The result file: W appends every match under its directory line, R reads
// such a catalogue back and records its lines as if the disks had just been
// searched.
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "driver/state.h"
#include "search/search.h"

// Appends one line; the file is open in text mode, so the line ends in CR LF.
void writeResultLine(const char* text)
{
    dosPuts(text, resultFile);
    dosPuts("\n", resultFile);
}

namespace {

// A line of up to TEXT_SIZE - 1 bytes and its line end.
enum { READ_SIZE = TEXT_SIZE + 1 };

char lineBuf[READ_SIZE];
size_t lineLength;   // of lineBuf, without its line end
char chainBuf[TEXT_SIZE];
char innerBuf[TEXT_SIZE];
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

// upcaseSjis on a line of known length: eight bytes at once while they are
// ASCII; from the first byte above 0x7F on, byte by byte.
void upcaseLine(char* text, size_t length)
{
    const uint64_t high = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, text + i, 8);
        if (word & high) break;
        // High bit of each byte: at least 'a' and not above 'z'.
        uint64_t lower = (word + 0x1F1F1F1F1F1F1F1Full) & ~(word + 0x0505050505050505ull) & high;
        word -= lower >> 2;
        memcpy(text + i, &word, 8);
    }
    for (; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) break;
        if (static_cast<unsigned char>(c - 'a') < 26) text[i] = static_cast<char>(c - 0x20);
    }
    if (i < length) upcaseSjis(text + i);
}

// Reads the next line without its line end; 1 for a line that fits, 0 for one
// that was too long (skipped to its end), -1 at the end of the file.
int readLine(DosFile* file)
{
    if (!dosGets(lineBuf, READ_SIZE, file)) return -1;
    size_t len = strlen(lineBuf);
    lineLength = len;
    if (len > 0 && lineBuf[len - 1] == '\n') {
        lineBuf[--lineLength] = '\0';
        return 1;
    }
    if (len < READ_SIZE - 1) return 1;   // the last line, without a line end
    // Longer than any line the program writes: pass over the rest of it.
    int isDirLine = lineBuf[1] == ':';
    char rest[256];
    while (dosGets(rest, sizeof rest, file))
        if (strchr(rest, '\n')) break;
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
// side. -1 when it is too long for foundName.
int takeFirstWord(const char* line, const char* firstArrow)
{
    const char* end = firstArrow ? firstArrow : line + lineLength;
    while (*line == ' ') line++;
    while (end > line && end[-1] == ' ') end--;
    if (end < line) end = line;
    return copyPiece(foundName, sizeof foundName, line, end);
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
    upcaseLine(wordName, strlen(wordName));
    upcaseLine(wordExt, strlen(wordExt));
    return matchPattern(maskName, wordName) == 0 && matchPattern(maskExt, wordExt) == 0;
}

// The rest of an entry line, from its first '>' on, taken apart: the member
// behind the last '>' (without trailing blanks) and the chain of nested
// archives in front of it.
void takeApart(const char* rest, size_t length)
{
    while (length > 0 && rest[length - 1] == '>') length--;
    const char* end = rest + length;
    const char* arrow = static_cast<const char*>(memrchr(rest, '>', length));
    const char* inner = arrow ? arrow + 1 : rest;
    const char* innerEnd = end;
    while (innerEnd > inner && innerEnd[-1] == ' ') innerEnd--;
    copyPiece(innerBuf, sizeof innerBuf, inner, innerEnd);
    chainBuf[0] = '\0';
    if (arrow) {
        const char* chain = rest;
        while (*chain == ' ' && chain < arrow) chain++;
        copyPiece(chainBuf, sizeof chainBuf, chain, arrow);
    }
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
// names and the archive mask ignore case.
void searchLine(const char* line, int maskTakesAll)
{
    if (lineLength > 1 && line[1] == ':') {
        haveDir = copyPiece(curDir, sizeof curDir, line, line + lineLength) == 0;
        if (curDir[0] >= 'a' && curDir[0] <= 'z') curDir[0] = static_cast<char>(curDir[0] - 0x20);
        return;
    }
    if (!lineLength || !haveDir) return;
    const char* firstArrow = static_cast<const char*>(memchr(line, '>', lineLength));
    if (takeFirstWord(line, firstArrow) != 0) return;
    if (!firstArrow && maskTakesAll) {
        recordMatch(foundName, "", "");
        return;
    }
    if (!maskTakesAll && !matchesArchiveMask(foundName)) return;   // "*.*" passes every word
    if (!optNlzh && (!optLzh || countArrows(line, 2) >= 2)) return;
    if (firstArrow)
        takeApart(firstArrow, lineLength - static_cast<size_t>(firstArrow - line));
    else
        innerBuf[0] = chainBuf[0] = '\0';
    recordMatch(innerBuf, chainBuf, innerBuf);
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
