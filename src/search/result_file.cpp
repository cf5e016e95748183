// The result file: W appends every match under its directory line, R reads
// such a catalogue back and records its lines as if the disks had just been
// searched.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "core/byte_words.h"
#include "core/directories.h"
#include "core/dos_paths.h"
#include "core/search_argument.h"
#include "core/search_options.h"
#include "core/text.h"
#include "core/walk_position.h"
#include "platform/platform.h"
#include "search/catalogue.h"
#include "search/search.h"

namespace {

char lineBuf[TEXT_SIZE];
size_t lineLength;   // of lineBuf
// Where the first '>' of lineBuf stands.
const size_t NO_ARROW = ~size_t(0);
const size_t SHORT_LINE = 256;   // most lines are shorter: a name, its blanks, a member
size_t firstArrowAt;
int haveDir;   // curDir holds the directory line in force
DosFile* catalogueFile;   // open while it is read; a run that ends inside leaves it to the reset
int archiveMaskTakesAll;   // the archive mask is "*.*"
int printsAtOnce;          // pipe mode without W or a content search

// A file that does not begin with a directory line ends the program.
void checkFormat(const char* path)
{
    char head[4] = "";
    DosFile* file = dosOpen(path, DOS_READ_TEXT);
    if (file) {
        if (!dosGets(head, sizeof head, file)) head[0] = '\0';
        dosClose(file);
    }
    if (!isFullDosPath(head)) {
        conSetCursor(CURSOR_NORMAL);
        dosExit(1);
    }
}

// Copies a raw line into lineBuf without its CRs; -1 when what is left is
// longer than TEXT_SIZE - 1 bytes. Its second byte goes to *second.
int copyWithoutCarriageReturns(const char* raw, size_t length, char* second)
{
    const char* cr = static_cast<const char*>(memchr(raw, '\r', length));
    if (!cr || cr == raw + length - 1) {   // the usual line: a CR at most at its end
        size_t n = cr ? length - 1 : length;
        *second = n > 1 ? raw[1] : '\0';
        if (n > TEXT_SIZE - 1) return -1;
        memcpy(lineBuf, raw, n);
        lineLength = n;
        return 0;
    }
    size_t n = 0;
    *second = '\0';
    for (size_t i = 0; i < length; i++) {
        if (raw[i] == '\r') continue;
        if (n == 1) *second = raw[i];
        if (n == TEXT_SIZE - 1) return -1;
        lineBuf[n++] = raw[i];
    }
    lineLength = n;
    return 0;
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
    const char* last = findLast(rest, '>', length);
    char* arrow = last ? rest + (last - rest) : nullptr;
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

// Whether the bytes from `text` to `end` (nullptr: to the NUL) hold a
// control byte, which no file's name can hold.
bool holdsControlByte(const char* text, const char* end = nullptr)
{
    for (; end ? text < end : *text != '\0'; text++) {
        unsigned char c = static_cast<unsigned char>(*text);
        if (c < 32 || c == 127) return true;
    }
    return false;
}

// An entry that would climb out of its directory (a path, "..", a drive),
// or that holds a control byte, is left out with its reason; the reading
// goes on.
void refuseEntry(const char* text, bool control)
{
    conPrintf(control ? MSG_CONTROL_ENTRY : MSG_UNSAFE_ENTRY, haveDir ? walkPosition.curDir : "", text);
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
        haveDir = copyPiece(walkPosition.curDir, sizeof walkPosition.curDir, line, line + lineLength) == 0;
        if (int drive = driveOf(walkPosition.curDir)) walkPosition.curDir[0] = driveLetter(drive);
        return;
    }
    if (!lineLength || !haveDir) return;
    char* firstArrow = firstArrowAt == NO_ARROW ? nullptr : line + firstArrowAt;
    const char *word, *wordEnd;
    findFirstWord(line, firstArrow, &word, &wordEnd);
    if (size_t(wordEnd - word) >= sizeof walkPosition.foundName) return;
    if (!firstArrow && maskTakesAll) {
        line[wordEnd - line] = '\0';   // nothing follows the word
        if (!matchesSpec(word)) {
            pollEscape();
            return;
        }
        size_t length = static_cast<size_t>(wordEnd - word);
        int plain = isPlainFileName(word, length);
        if (!plain && !isFileName(word, length)) {
            refuseEntry(word, holdsControlByte(word, wordEnd));
            return;
        }
        copyPiece(walkPosition.foundName, sizeof walkPosition.foundName, word, wordEnd);
        recordTestedFile(length, printsAtOnce, plain);
        return;
    }
    if (!maskTakesAll) {   // "*.*" passes every word
        copyPiece(walkPosition.foundName, sizeof walkPosition.foundName, word, wordEnd);
        if (!matchesArchiveMask(walkPosition.foundName)) return;
    }
    if (!searchOptions.optNlzh && (!searchOptions.optLzh || countArrows(line, 2) >= 2)) return;
    const char* innerName = "";
    const char* chainText = "";
    if (firstArrow) takeApart(firstArrow, lineLength - static_cast<size_t>(firstArrow - line), &innerName, &chainText);
    if (!matchesSpec(memberBaseName(innerName))) {
        pollEscape();
        return;
    }
    // Checked on the matches only: most lines never get this far.
    if (!isFileName(word, static_cast<size_t>(wordEnd - word)) ||
        (firstArrow && !chainStaysInPlace(chainText, innerName))) {
        refuseEntry(innerName,
                    holdsControlByte(word, wordEnd) || holdsControlByte(chainText) || holdsControlByte(innerName));
        return;
    }
    if (maskTakesAll) copyPiece(walkPosition.foundName, sizeof walkPosition.foundName, word, wordEnd);
    recordTestedMatch(chainText, innerName);
}

void searchRawLine(const char* raw, size_t length, unsigned long long)
{
    if (raw)
        takeCatalogueLine(raw, length);
    else
        haveDir = 0;   // a directory line too long to hold
}

}  // namespace

void beginCatalogueReading()
{
    haveDir = 0;
    archiveMaskTakesAll = strcmp(searchArgument.archiveMask, "*.*") == 0;
    printsAtOnce = conIsPipe() && !searchOptions.optWrite && !searchesContent();
    splitAtDots(searchArgument.archiveMask, maskName, maskExt, sizeof maskName);
}

void takeCatalogueLine(const char* raw, size_t length)
{
    // The usual line: short, no NUL, a CR at most at its end. Copied and its
    // first '>' found in one pass; anything else is taken the long way.
    if (length < SHORT_LINE) {
        size_t n = length > 0 && raw[length - 1] == '\r' ? length - 1 : length;
        size_t arrowAt = NO_ARROW;
        bool odd = false;
        if constexpr (WORDS_READ_IN_ORDER) {
            // A word at a time (the last one ending with the line): copied,
            // and searched for a CR, a NUL and the first '>'.
            auto take = [&](size_t at, uint64_t w) {
                memcpy(lineBuf + at, &w, 8);
                odd = odd || bytesEqual(w, '\r') || bytesEqual(w, '\0');
                if (uint64_t arrows = bytesEqual(w, '>')) arrowAt = std::min(arrowAt, at + firstMarked(arrows));
            };
            if (n < 8) {
                take(0, shortWord(raw, n, ' '));
            } else {
                for (size_t i = 0; i + 8 <= n; i += 8) take(i, loadWord(raw + i));
                take(n - 8, loadWord(raw + n - 8));
            }
        } else {
            for (size_t i = 0; i < n && !odd; i++) {
                char c = raw[i];
                odd = c == '\r' || c == '\0';
                if (c == '>' && arrowAt == NO_ARROW) arrowAt = i;
                lineBuf[i] = c;
            }
        }
        if (!odd) {
            lineLength = n;
            lineBuf[n] = '\0';
            firstArrowAt = arrowAt;
            searchLine(lineBuf, archiveMaskTakesAll);
            return;
        }
    }
    char second;
    if (copyWithoutCarriageReturns(raw, length, &second) != 0) {
        if (second == ':') haveDir = 0;   // a directory line too long to hold
        return;
    }
    if (const char* nul = static_cast<const char*>(memchr(lineBuf, '\0', lineLength)))
        lineLength = static_cast<size_t>(nul - lineBuf);
    lineBuf[lineLength] = '\0';
    const char* arrow = static_cast<const char*>(memchr(lineBuf, '>', lineLength));
    firstArrowAt = arrow ? static_cast<size_t>(arrow - lineBuf) : NO_ARROW;
    searchLine(lineBuf, archiveMaskTakesAll);
}

void forgetCatalogueDirectory() { haveDir = 0; }

int classifyCatalogueLine(const char* raw, size_t length, uint64_t* key)
{
    char second = ':';
    if (!raw || copyWithoutCarriageReturns(raw, length, &second) != 0)
        return second == ':' ? LINE_LOSES_DIRECTORY : LINE_NOTHING;
    if (const char* nul = static_cast<const char*>(memchr(lineBuf, '\0', lineLength)))
        lineLength = static_cast<size_t>(nul - lineBuf);
    lineBuf[lineLength] = '\0';
    if (lineLength > 1 && lineBuf[1] == ':') return lineLength < sizeof walkPosition.curDir ? LINE_DIRECTORY : LINE_LOSES_DIRECTORY;
    if (!lineLength) return LINE_NOTHING;
    char* firstArrow = static_cast<char*>(memchr(lineBuf, '>', lineLength));
    const char *word, *wordEnd;
    findFirstWord(lineBuf, firstArrow, &word, &wordEnd);
    if (size_t(wordEnd - word) >= sizeof walkPosition.foundName) return LINE_NOTHING;
    const char* name = word;
    size_t nameLength = static_cast<size_t>(wordEnd - word);
    if (firstArrow) {
        const char* chainText;
        takeApart(firstArrow, lineLength - static_cast<size_t>(firstArrow - lineBuf), &name, &chainText);
        name = memberBaseName(name);   // the name the line is tested by
        nameLength = strlen(name);
    }
    while (nameLength > 0 && *name == '.') {
        name++;
        nameLength--;
    }
    char part[KEY_BYTES + 1] = {};
    memcpy(part, name, nameLength < size_t(KEY_BYTES) ? nameLength : size_t(KEY_BYTES));
    upcaseSjis(part);
    uint64_t k = 0;
    for (int i = 0; i < KEY_BYTES; i++) k = k << 8 | static_cast<unsigned char>(part[i]);
    *key = k;
    return LINE_ENTRY;
}

int isCatalogueDirectory(const char* raw, size_t length)
{
    if (length < 2 || raw[1] != ':' || raw[0] == '\0' || raw[0] == '\r') return 0;
    const char* cr = static_cast<const char*>(memchr(raw, '\r', length));
    return !cr || cr == raw + length - 1;
}

void searchResultFile()
{
    // Named as the host spells it, the file is found at once by each open.
    static char path[DOS_PATH_SIZE];
    if (dosTrueName(directories.resultPath, path, sizeof path) != 0) strcpy(path, directories.resultPath);
    checkFormat(path);
    beginCatalogueReading();
    dosTrustCatalogueNames(catalogueWalkedSince(path));
    if (searchCatalogueIndex(path)) return;
    catalogueFile = dosOpen(path, DOS_READ_BINARY);
    if (!catalogueFile) return;
    scanCatalogue(catalogueFile, 0, searchRawLine, 1);
    dosClose(catalogueFile);
    catalogueFile = nullptr;
}

void resetResultFileReader()
{
    haveDir = 0;
    if (catalogueFile) dosClose(catalogueFile);
    catalogueFile = nullptr;
}
