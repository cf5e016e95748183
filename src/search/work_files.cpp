// Handing a member of an archive to the archiver, for the search and for a
// command alike, and the files that leaves in a work directory: a long
// archive path is read through a copy, unless the archive lies just above
// the level's work directory.
#include <cstring>

#include "core/directories.h"
#include "core/dos_paths.h"
#include "core/sjis.h"
#include "core/text.h"
#include "search/search.h"

namespace {
enum { COPY_CHUNK = 32768 };

// The name behind the last '\\' of a path (a trail byte may be 0x5C).
const char* lastPart(const char* path)
{
    const char* part = path;
    for (const char* p = path; *p; p++) {
        if (isLeadByte(static_cast<unsigned char>(*p)) && p[1])
            p++;
        else if (*p == '\\')
            part = p + 1;
    }
    return part;
}

// An archive in the directory above the current one, when that is its level's
// work directory ("$ZEK" there): named as "..\NAME", which is short, so it
// is read in place rather than through a copy.
bool besideWorkDir(const char* archivePath, char* relative, size_t size)
{
    const char* name = lastPart(archivePath);
    size_t dirLength = static_cast<size_t>(name - archivePath);   // the '\\' included
    char current[DOS_PATH_SIZE];
    if (!name[0] || dosGetCurDir(0, current, sizeof current) != 0) return false;
    if (strncmp(current, archivePath, dirLength) != 0 || strcmp(current + dirLength, WORK_DIR_NAME) != 0)
        return false;
    return joinText(relative, size, "..\\", name) && strlen(relative) <= ARCHIVE_PATH_LIMIT;
}
}  // namespace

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

int extractFromArchive(const char* switches, const char* archivePath, size_t countedLength, const char* member,
                       const DosFound* found)
{
    if (!member[0] || namedDrive(archivePath) == 0) return -1;
    if (namedDrive(archivePath) != namedDrive(directories.tmpDir)) {
        // The archiver finds it through its drive's current directory. The
        // name is taken whole, as the disk gave it: a trailing blank is part
        // of it and names another file than the name without it.
        char argument[DOS_PATH_SIZE];
        char drive[3] = {archivePath[0], ':', '\0'};
        if (!joinText(argument, sizeof argument, drive, lastPart(archivePath))) return -1;
        return dosRunLhaExtract(switches, argument, member, found);
    }
    char relative[DOS_PATH_SIZE];
    if (countedLength > ARCHIVE_PATH_LIMIT && !found && besideWorkDir(archivePath, relative, sizeof relative))
        return dosRunLhaExtract(switches, relative, member);
    if (countedLength > ARCHIVE_PATH_LIMIT) {
        int copied = copyArchive(archivePath, ARCHIVE_COPY_NAME, found);
        int status = copied == COPY_NO_ROOM ? DOS_LHA_NO_ROOM : -1;
        if (copied == 0) status = dosRunLhaExtract(switches, ARCHIVE_COPY_NAME, member);
        dosDeleteFile(ARCHIVE_COPY_NAME);
        return status;
    }
    return dosRunLhaExtract(switches, archivePath, member, found);
}
