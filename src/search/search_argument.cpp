// The search argument "[LZH/]file[.ext]" and the name test applied to
// every name found: disk files, archive members and result-file lines. A
// found name's name part is its first piece, its extension the last one.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/search_argument.h"
#include "core/search_options.h"
#include "search/search.h"

static_assert(PATTERN_MAX == PATTERN_LIST_SIZE / 2);

namespace {

PartPattern namePatterns[PATTERN_MAX], extPatterns[PATTERN_MAX];
int namePatternCount, extPatternCount, extWantsBare;
int takesEveryName;   // "*.*": every name that is not empty matches

enum {
    ARGUMENT_MAX = 129,        // the longest search argument taken
    NAME_PART_MAX = 8,     // name part of a DOS name
    EXT_PART_MAX = 3,      // extension part
    ARCHIVE_PART_MAX = 8,  // archive name before ".LZH"
    PART_BUFFER = 16,      // a name or extension part and the zeros behind it
};

// Copies at most `max` bytes of `from` (up to `end`, or its end when null).
void copyCut(char* to, const char* from, const char* end, size_t max)
{
    size_t n = end ? static_cast<size_t>(end - from) : strlen(from);
    if (n > max) n = max;
    memcpy(to, from, n);
    to[n] = '\0';
}

// One pattern, cut to `width` bytes, in the form matchesSpec compares: the
// same answer as matchPattern against any part of at most `width` bytes.
PartPattern compilePattern(const char* from, const char* end, size_t width)
{
    unsigned char bytes[8] = {}, mask[8] = {};
    size_t length = std::min(static_cast<size_t>(end - from), width);
    PartPattern pattern{0, 0, -1};
    bool star = false;
    for (size_t i = 0; i < 8 && !star; i++) {
        char c = i < length ? from[i] : '\0';
        if (c == '*') {
            star = true;
        } else if (c == '?') {
            pattern.needs = static_cast<int>(i);
        } else {
            bytes[i] = static_cast<unsigned char>(c);
            mask[i] = 0xFF;
        }
    }
    memcpy(&pattern.bytes, bytes, 8);
    memcpy(&pattern.mask, mask, 8);
    return pattern;
}

// Takes a dummy-token list apart: its non-empty pieces but the first.
int splitList(const char* list, char delimiter, size_t width, PartPattern* patterns)
{
    int count = 0;
    int first = 1;
    for (const char* p = list; *p;) {
        const char* end = p;
        while (*end && *end != delimiter) end++;
        if (end > p) {
            if (!first && count < PATTERN_MAX) patterns[count++] = compilePattern(p, end, width);
            first = 0;
        }
        p = *end ? end + 1 : end;
    }
    return count;
}

// Fills nameList and extList from a file part "name[.ext]", which ends at the
// first '/' or at its end, and takes them apart for matchesSpec.
void splitFilePart(const char* part)
{
    while (*part == '.') part++;
    const char* dot = part;
    while (*dot && *dot != '.') dot++;
    strcpy(searchArgument.nameList, "Vux,");
    strncat(searchArgument.nameList, part, static_cast<size_t>(dot - part));
    strcpy(searchArgument.extList, "Vux.");
    if (*dot == '.') {
        const char* ext = dot + 1;
        const char* end = strchr(ext, '/');
        strncat(searchArgument.extList, ext, end ? static_cast<size_t>(end - ext) : strlen(ext));
    }
    namePatternCount = splitList(searchArgument.nameList, ',', NAME_PART_MAX, namePatterns);
    extPatternCount = splitList(searchArgument.extList, '.', EXT_PART_MAX, extPatterns);
    size_t extLen = strlen(searchArgument.extList);
    extWantsBare = extLen > 0 && searchArgument.extList[extLen - 1] == '.';
    auto takesAll = [](const PartPattern* patterns, int count) {
        for (int i = 0; i < count; i++)
            if (patterns[i].mask == 0 && patterns[i].needs < 0) return true;
        return false;
    };
    takesEveryName = takesAll(namePatterns, namePatternCount) && takesAll(extPatterns, extPatternCount);
}

// Copies the piece of `p` up to the next '.' (or the end), at most `max`
// bytes of it, into the zero-filled `to`; returns where the piece ends.
const char* takePiece(const char* p, char* to, size_t max)
{
    size_t n = 0;
    for (; n < max && p[n] != '\0' && p[n] != '.'; n++) to[n] = p[n];
    p += n;
    while (*p != '\0' && *p != '.') p++;   // the bytes beyond the cut
    return p;
}

// upcaseSjis on a zero-filled part of at most 8 bytes, as one word: all
// eight folded at once when they are ASCII.
uint64_t foldedPart(char (&part)[PART_BUFFER])
{
    const uint64_t high = 0x8080808080808080ull;
    uint64_t word;
    memcpy(&word, part, 8);
    if (word & high) {
        upcaseSjis(part);
        memcpy(&word, part, 8);
        return word;
    }
    // High bit of each byte: at least 'a' and not above 'z'.
    uint64_t lower = (word + 0x1F1F1F1F1F1F1F1Full) & ~(word + 0x0505050505050505ull) & high;
    return word - (lower >> 2);
}

bool matchesPart(const PartPattern& pattern, uint64_t word, const char* part)
{
    return ((word ^ pattern.bytes) & pattern.mask) == 0 && (pattern.needs < 0 || part[pattern.needs] != '\0');
}

// The piece of `p` up to the next '.' (or the end), at most `max` bytes of it,
// as a zero-filled word in the layout of PartPattern (byte i at i * 8 on a
// little-endian host); `length` gets its length, `end` where the piece ends.
uint64_t pieceWord(const char* p, size_t max, size_t* length, const char** end)
{
    uint64_t word = 0;
    size_t n = 0;
    for (; n < max && p[n] != '\0' && p[n] != '.'; n++)
        word |= static_cast<uint64_t>(static_cast<unsigned char>(p[n])) << (8 * n);
    p += n;
    while (*p != '\0' && *p != '.') p++;   // the bytes beyond the cut
    *length = n;
    *end = p;
    return word;
}

// foldedPart on a word that holds ASCII only.
uint64_t foldedAscii(uint64_t word)
{
    const uint64_t high = 0x8080808080808080ull;
    uint64_t lower = (word + 0x1F1F1F1F1F1F1F1Full) & ~(word + 0x0505050505050505ull) & high;
    return word - (lower >> 2);
}

bool anyPartMatches(const PartPattern* patterns, int count, uint64_t word, size_t length)
{
    for (int i = 0; i < count; i++)
        if (((word ^ patterns[i].bytes) & patterns[i].mask) == 0 && patterns[i].needs < static_cast<int>(length))
            return true;
    return false;
}

// The name test with the parts taken apart in zero-filled buffers: for names
// with bytes above 0x7F, whose folding must know the double-byte characters.
int matchesSpecBytes(const char* name)
{
    char namePart[PART_BUFFER] = {};
    char extPart[PART_BUFFER] = {};
    const char* p = name;
    while (*p == '.') p++;
    p = takePiece(p, namePart, NAME_PART_MAX);
    // The extension is the last piece: README.first.txt is a .TXT file.
    for (;;) {
        while (*p == '.') p++;
        if (!*p) break;
        memset(extPart, 0, sizeof extPart);
        p = takePiece(p, extPart, EXT_PART_MAX);
    }
    uint64_t nameWord = foldedPart(namePart);
    uint64_t extWord = foldedPart(extPart);

    int extOk = extWantsBare && extPart[0] == '\0';
    for (int i = 0; !extOk && i < extPatternCount; i++) extOk = matchesPart(extPatterns[i], extWord, extPart);
    if (!extOk) return 0;
    for (int i = 0; i < namePatternCount; i++)
        if (matchesPart(namePatterns[i], nameWord, namePart)) return 1;
    return 0;
}

}  // namespace

void resetSearchArgument() { namePatternCount = extPatternCount = extWantsBare = takesEveryName = 0; }

int matchPattern(const char* pattern, const char* name)
{
    for (size_t i = 0;; i++) {
        if (pattern[i] == '*') return 0;
        if (pattern[i] == '?') {
            if (name[i] == '\0') return -1;
            continue;
        }
        if (pattern[i] != name[i]) return -1;
        if (pattern[i] == '\0') return 0;
    }
}

void parseSearchSpec(const char* argument)
{
    char copy[ARGUMENT_MAX + 1];
    copyCut(copy, argument, nullptr, ARGUMENT_MAX);
    upcaseSjis(copy);

    char* slash = strchr(copy, '/');
    if (!slash) {
        strcpy(searchArgument.archiveMask, "*.*");
        splitFilePart(copy);
        return;
    }
    if (slash == copy) {
        // "/name.ext[/...]": every archive, the text up to the next '/'.
        char* next = strchr(copy + 1, '/');
        if (next) *next = '\0';
        strcpy(searchArgument.archiveMask, "*.LZH");
        splitFilePart(copy + 1);
    } else {
        copyCut(searchArgument.archiveMask, copy, slash, ARCHIVE_PART_MAX);
        splitFilePart(slash + 1);
    }
    // An archive part with its own extension selects every archive.
    if (strchr(searchArgument.archiveMask, '.'))
        strcpy(searchArgument.archiveMask, "*.LZH");
    else
        strcat(searchArgument.archiveMask, ".LZH");
    searchOptions.optLzh = 1;
}

int matchesSpec(const char* name)
{
    if (name[0] == '\0') return 0;
    if (takesEveryName) return 1;
    if constexpr (std::endian::native != std::endian::little) return matchesSpecBytes(name);
    // Called for every name found: the parts are built in registers, and the
    // name part, which tells most names apart, is tried first.
    const uint64_t high = 0x8080808080808080ull;
    const char* p = name;
    while (*p == '.') p++;
    // The first byte alone, folded as the part would be, rules out most names.
    unsigned char first = upcaseAsciiByte(static_cast<unsigned char>(*p));
    int firstFits = 0;
    for (int i = 0; !firstFits && i < namePatternCount; i++)
        firstFits = ((first ^ namePatterns[i].bytes) & namePatterns[i].mask & 0xFF) == 0;
    if (!firstFits) return 0;
    size_t nameLength, extLength;
    uint64_t nameWord = pieceWord(p, NAME_PART_MAX, &nameLength, &p);
    if (nameWord & high) return matchesSpecBytes(name);
    if (!anyPartMatches(namePatterns, namePatternCount, foldedAscii(nameWord), nameLength)) return 0;
    // The extension is the last piece behind the name part, as the directory
    // enumeration splits a name at its last dot.
    uint64_t extWord = 0;
    extLength = 0;
    for (;;) {
        while (*p == '.') p++;
        if (!*p) break;
        extWord = pieceWord(p, EXT_PART_MAX, &extLength, &p);
    }
    if (extWord & high) return matchesSpecBytes(name);
    return (extWantsBare && extLength == 0) ||
           anyPartMatches(extPatterns, extPatternCount, foldedAscii(extWord), extLength);
}

int matchesEveryName() { return takesEveryName; }

CompiledPatterns compiledPatterns()
{
    return {namePatterns, namePatternCount, extPatterns, extPatternCount, extWantsBare != 0};
}
