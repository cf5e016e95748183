// Names that come from outside (a listing, a catalogue line) and turn into
// paths: each must stand for one file in one directory, so that no name can
// delete, extract or run anything beside or above its own place.
#include <cstring>

#include "search/search.h"

namespace {

// `colonAllowed`: a disk file's own name may hold ':' (a host name can), as it
// always follows its directory; a member's name never, as it stands alone.
int isNameOfOneFile(const char* name, size_t length, int colonAllowed)
{
    if (length == 0) return 0;
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) return 0;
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
int isBaseName(const char* name) { return isBaseName(name, strlen(name)); }
int isFileName(const char* name, size_t length) { return isNameOfOneFile(name, length, 1); }

int entryStaysInPlace(const char* text, size_t length)
{
    while (length > 0 && (text[length - 1] == '>' || text[length - 1] == ' ')) length--;
    const char* end = text + length;
    int first = 1;
    for (const char* piece = text;; first = 0) {
        const char* stop = static_cast<const char*>(memchr(piece, '>', static_cast<size_t>(end - piece)));
        if (!stop) stop = end;
        const char* from = piece;
        const char* to = stop;
        while (from < to && *from == ' ') from++;
        while (to > from && to[-1] == ' ') to--;
        size_t n = static_cast<size_t>(to - from);
        if (first ? !isFileName(from, n) : !isBaseName(from, n)) return 0;
        if (stop == end) return 1;
        piece = stop + 1;
    }
}
