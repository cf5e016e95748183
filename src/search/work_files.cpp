// The files archive handling leaves in a work directory: a member is written
// under its last path part, and a long archive path is read through a copy.
#include <cstring>

#include "search/search.h"

namespace {
enum { COPY_CHUNK = 32768 };
}

const char* memberBaseName(const char* member)
{
    const char* base = member;
    for (const char* p = member; *p; p++) {
        if (isLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            p++;   // a trail byte may be 0x5C
            continue;
        }
        if (*p == '\\' || *p == '/') base = p + 1;
    }
    return base;
}

int copyArchive(const char* from, const char* to)
{
    DosFile* in = dosOpen(from, DOS_READ_BINARY);
    if (!in) return -1;
    DosFile* out = dosOpen(to, DOS_WRITE_BINARY);
    if (!out) {
        dosClose(in);
        return -1;
    }
    static char chunk[COPY_CHUNK];
    int result = 0;
    long n;
    while ((n = dosRead(chunk, sizeof chunk, in)) > 0)
        if (dosWrite(chunk, n, out) != n) {
            result = COPY_NO_ROOM;
            break;
        }
    if (n < 0) result = -1;
    dosClose(in);
    if (dosClose(out) != 0) result = COPY_NO_ROOM;
    if (result != 0) dosDeleteFile(to);
    return result;
}
