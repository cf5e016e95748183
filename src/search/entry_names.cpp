// Names that come from outside (a listing, a catalogue line) and turn into
// paths: each must stand for one file in one directory, so that no name can
// delete, extract or run anything beside or above its own place.
#include <cstring>

#include "core/byte_words.h"
#include "core/entry_text.h"
#include "search/search.h"

namespace {

// Printable ASCII without '\\', '/' or ':', a word at a time.
bool plainAsciiWord(uint64_t w)
{
    return !(w & WORD_HIGHS) && !bytesBelow(w, 0x20) && !bytesEqual(w, 0x7F) && !bytesEqual(w, '\\') &&
           !bytesEqual(w, '/') && !bytesEqual(w, ':');
}

bool isPlainAscii(const char* name, size_t length)
{
    if (length < 8) return plainAsciiWord(shortWord(name, length, 'A'));
    for (size_t i = 0; i + 8 <= length; i += 8)
        if (!plainAsciiWord(loadWord(name + i))) return false;
    return plainAsciiWord(loadWord(name + length - 8));
}

// `colonAllowed`: a disk file's own name may hold ':' (a host name can), as it
// always follows its directory; a member's name never, as it stands alone.
int isNameOfOneFile(const char* name, size_t length, int colonAllowed)
{
    if (length == 0) return 0;
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) return 0;
    if (isPlainAscii(name, length)) return 1;   // most names: told without looking for double bytes
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (isLeadByte(c) && i + 1 < length) {
            i++;   // a trail byte may be 0x5C
            continue;
        }
        if ((c == ':' && !colonAllowed) || c == '\\' || c == '/' || c < 0x20 || c == 0x7F) return 0;
    }
    return 1;
}

}  // namespace

int isBaseName(const char* name, size_t length) { return isNameOfOneFile(name, length, 0); }

const char* memberBaseName(const char* member)
{
    if (!strchr(member, '\\')) return member;   // no 0x5C byte at all: no separator either
    const char* part = member;
    for (const char* p = member; *p; p++) {
        if (isLeadByte(static_cast<unsigned char>(*p)) && p[1])
            p++;   // a trail byte may be 0x5C
        else if (*p == '\\')
            part = p + 1;
    }
    return part;
}

int isMemberPath(const char* name, size_t length)
{
    // Each part between the '\\' separators is a base name, so no part is
    // empty (no leading, trailing or doubled separator), "." or "..".
    size_t start = 0;
    for (size_t i = 0; i <= length; i++) {
        if (i < length && isLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < length) {
            i++;
            continue;
        }
        if (i < length && name[i] != '\\') continue;
        if (!isBaseName(name + start, i - start)) return 0;
        start = i + 1;
    }
    return 1;
}

int isMemberPath(const char* name) { return isMemberPath(name, strlen(name)); }
int isBaseName(const char* name) { return isBaseName(name, strlen(name)); }
int isFileName(const char* name, size_t length) { return isNameOfOneFile(name, length, 1); }

int isPlainFileName(const char* name, size_t length)
{
    if (length == 0 || (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) return 0;
    return isPlainAscii(name, length);
}

int chainStaysInPlace(const char* chainText, const char* innerName)
{
    // The chain begins with the '>' in front of its first archive. Every
    // component counts, an empty one too: blanks alone name no member.
    if (*chainText) {
        const char* piece = *chainText == '>' ? chainText + 1 : chainText;
        while (piece) {
            size_t length;
            const char* next = takeComponent(piece, &length);
            while (length > 0 && *piece == ' ') piece++, length--;
            if (!isMemberPath(piece, withoutFillingBlanks(piece, length))) return 0;
            piece = next;
        }
    }
    return isMemberPath(innerName);
}
