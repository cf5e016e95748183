// The search specification "[LZH/]file[.ext]" and the name test applied to
// every name found: disk files, archive members and result-file lines.
#include <cstring>

#include "driver/state.h"
#include "search/search.h"

namespace {

enum {
    SPEC_MAX = 129,        // the longest specification taken
    NAME_PART_MAX = 8,     // name part of a DOS name
    EXT_PART_MAX = 3,      // extension part
    ARCHIVE_PART_MAX = 8,  // archive name before ".LZH"
};

// Copies at most `max` bytes of `from` (up to `end`, or its end when null).
void copyCut(char* to, const char* from, const char* end, size_t max)
{
    size_t n = end ? static_cast<size_t>(end - from) : strlen(from);
    if (n > max) n = max;
    memcpy(to, from, n);
    to[n] = '\0';
}

// Fills nameList and extList from a file part "name[.ext]", which ends at the
// first '/' or at its end.
void splitFilePart(const char* part)
{
    while (*part == '.') part++;
    const char* dot = part;
    while (*dot && *dot != '.') dot++;
    strcpy(nameList, "Vux,");
    strncat(nameList, part, static_cast<size_t>(dot - part));
    strcpy(extList, "Vux.");
    if (*dot == '.') {
        const char* ext = dot + 1;
        const char* end = strchr(ext, '/');
        strncat(extList, ext, end ? static_cast<size_t>(end - ext) : strlen(ext));
    }
}

// Tries every pattern of a dummy-token list against `part`, each pattern cut
// to `width` bytes. Returns 1 at the first match.
int matchesList(const char* list, char delimiter, const char* part, size_t width)
{
    const char* p = list;
    int first = 1;
    while (*p) {
        const char* end = strchr(p, delimiter);
        if (!end) end = p + strlen(p);
        if (end > p) {
            if (!first) {
                char pattern[NAME_PART_MAX + 1];
                copyCut(pattern, p, end, width);
                if (matchPattern(pattern, part) == 0) return 1;
            }
            first = 0;
        }
        p = *end ? end + 1 : end;
    }
    return 0;
}

}  // namespace

int isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFE); }

void upcaseSjis(char* text)
{
    unsigned char* p = reinterpret_cast<unsigned char*>(text);
    while (*p) {
        if (isLeadByte(*p)) {
            if (p[1] == '\0') return;
            p += 2;
            continue;
        }
        if (*p >= 'a' && *p <= 'z') *p = static_cast<unsigned char>(*p - 0x20);
        p++;
    }
}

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

void parseSearchSpec(const char* spec)
{
    char copy[SPEC_MAX + 1];
    copyCut(copy, spec, nullptr, SPEC_MAX);
    upcaseSjis(copy);

    char* slash = strchr(copy, '/');
    if (!slash) {
        strcpy(archiveMask, "*.*");
        splitFilePart(copy);
        return;
    }
    if (slash == copy) {
        // "/name.ext[/...]": every archive, the text up to the next '/'.
        char* next = strchr(copy + 1, '/');
        if (next) *next = '\0';
        strcpy(archiveMask, "*.LZH");
        splitFilePart(copy + 1);
    } else {
        copyCut(archiveMask, copy, slash, ARCHIVE_PART_MAX);
        splitFilePart(slash + 1);
    }
    // An archive part with its own extension selects every archive.
    if (strchr(archiveMask, '.'))
        strcpy(archiveMask, "*.LZH");
    else
        strcat(archiveMask, ".LZH");
    optLzh = 1;
}

int matchesSpec(const char* name)
{
    if (name[0] == '\0') return 0;
    char namePart[NAME_PART_MAX + 1] = "";
    char extPart[EXT_PART_MAX + 1] = "";
    const char* p = name;
    int piece = 0;
    while (*p && piece < 2) {
        if (*p == '.') {
            p++;
            continue;
        }
        const char* end = strchr(p, '.');
        if (!end) end = p + strlen(p);
        if (piece == 0)
            copyCut(namePart, p, end, NAME_PART_MAX);
        else
            copyCut(extPart, p, end, EXT_PART_MAX);
        piece++;
        p = end;
    }
    upcaseSjis(namePart);
    upcaseSjis(extPart);

    size_t extLen = strlen(extList);
    int extOk = matchesList(extList, '.', extPart, EXT_PART_MAX) ||
                (extLen > 0 && extList[extLen - 1] == '.' && extPart[0] == '\0');
    if (!extOk) return 0;
    return matchesList(nameList, ',', namePart, NAME_PART_MAX);
}
