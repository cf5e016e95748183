// The files archive handling leaves in a work directory: a long archive path
// is read through a copy.
#include <cstring>

#include "search/search.h"

namespace {
enum { COPY_CHUNK = 32768 };
}

int copyArchive(const char* from, const char* to, const DosFound* found)
{
    DosFile* in = dosOpen(from, DOS_READ_BINARY, found);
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
