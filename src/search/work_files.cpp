// Handing a member of an archive to the archiver, for the search and for a
// command alike, and the files that leaves in a work directory: a long
// archive path is read through a copy, unless the archive lies just above
// the level's work directory.
#include <cstdlib>
#include <cstring>

#include "core/container_kinds.h"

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

namespace {
enum { COMPANION_NAMES_SIZE = 16384 };

// A name with a descriptor's extension: CUE, CCD or MDS (an NRG holds its
// tracks itself).
bool namesCdDescriptor(const char* name)
{
    const char* dot = strrchr(name, '.');
    if (!dot) return false;
    for (const char* const* e = CD_IMAGE_EXTENSIONS; *e; ++e)
        if (strcmp(*e, "NRG") != 0 && sameIgnoringCaseSjis(dot + 1, strlen(dot + 1), *e, strlen(*e))) return true;
    return false;
}

bool noted(const Companions* c, const char* name)
{
    for (size_t at = 0; at < c->used; at += strlen(c->names + at) + 1)
        if (strcmp(c->names + at, name) == 0) return true;
    return false;
}

bool note(char* names, size_t* used, const char* name)
{
    size_t length = strlen(name) + 1;
    if (*used + length > COMPANION_NAMES_SIZE) return false;
    memcpy(names + *used, name, length);
    *used += length;
    return true;
}
}  // namespace

void companionsBefore(Companions* c, const char* member)
{
    *c = Companions{nullptr, 0, 0};
    if (!namesCdDescriptor(memberBaseName(member))) return;
    c->names = static_cast<char*>(malloc(COMPANION_NAMES_SIZE));
    if (!c->names) return;
    c->complete = 1;
    DosFind find;
    if (dosFindFirst("*.*", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &find) != 0) return;
    do {
        if (!note(c->names, &c->used, find.name)) c->complete = 0;
    } while (dosFindNext(&find) == 0);
    dosFindClose(&find);
}

void companionsAfter(Companions* c, const char* member)
{
    if (!c->names) return;
    // Without every old name, an old file could be taken for a new one.
    if (!c->complete) {
        c->used = 0;
        return;
    }
    static char added[COMPANION_NAMES_SIZE];
    size_t used = 0;
    const char* base = memberBaseName(member);
    DosFind find;
    if (dosFindFirst("*.*", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &find) == 0) {
        do {
            if (!sameIgnoringCaseSjis(find.name, strlen(find.name), base, strlen(base)) && !noted(c, find.name))
                note(added, &used, find.name);
        } while (dosFindNext(&find) == 0);
        dosFindClose(&find);
    }
    memcpy(c->names, added, used);
    c->used = used;
}

bool deleteCompanions(Companions* c)
{
    if (!c->names) return true;
    // Noted or not, a descriptor's directory may hold more than it did.
    bool removed = c->complete != 0;
    for (size_t at = 0; at < c->used; at += strlen(c->names + at) + 1)
        if (dosDeleteFile(c->names + at) != 0) removed = false;
    free(c->names);
    *c = Companions{nullptr, 0, 0};
    return removed;
}
