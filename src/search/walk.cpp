// The directory walk: the files of a directory first, then (with S) each of its
// subdirectories, depth-first in enumeration order.
#include <cstring>
#include <new>

#include "console/console.h"
#include "driver/state.h"
#include "search/search.h"

namespace {

// One enumeration per level is live at a time; they are kept here and reused,
// so a deep tree neither allocates per directory nor grows the stack by a
// DosFind (4 KB) per level.
enum { MAX_WALK_DEPTH = DOS_PATH_SIZE / 2 };
DosFind* levelFind[MAX_WALK_DEPTH];
int walkDepth;

DosFind* findForLevel(int depth)
{
    if (depth >= MAX_WALK_DEPTH) return nullptr;
    if (!levelFind[depth]) levelFind[depth] = new (std::nothrow) DosFind;
    return levelFind[depth];
}

int driveOf(const char* path)
{
    unsigned char letter = static_cast<unsigned char>(path[0]);
    if (letter >= 'a' && letter <= 'z') letter = static_cast<unsigned char>(letter - 32);
    return letter - 'A' + 1;
}

// A disk file is an archive when its name holds ".LZH". Host names keep their
// case, so the test ignores the case of the letters. A '.' is never the second
// byte of a double-byte character, so the test cannot start inside one.
int namesArchive(const char* name)
{
    for (const char* p = strchr(name, '.'); p; p = strchr(p + 1, '.')) {
        if ((p[1] | 0x20) == 'l' && (p[2] | 0x20) == 'z' && (p[3] | 0x20) == 'h') return 1;
    }
    return 0;
}

void filePass(DosFind* find)
{
    if (dosFindFirst(archiveMask, fileAttrMask, find) != 0) return;
    do {
        checkFile(find->name);
    } while (RunState == RUN_OK && dosFindNext(find) == 0);
    dosFindClose(find);
}

// "." and ".." are never entered; other names beginning with "." are the
// host's hidden directories and are searched like any other.
int isDotDirectory(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void subdirectoryPass(DosFind* find)
{
    if (dosFindFirst("*.*", dirAttrMask, find) != 0) return;
    do {
        if ((find->attrib & DOS_ATTR_DIRECTORY) && !isDotDirectory(find->name) &&
            dosChDir(find->name) == 0) {
            walkDirectory();
            dosChDir("..");
        }
    } while (dosFindNext(find) == 0);
    dosFindClose(find);
}

}  // namespace

void walkDirectory()
{
    if (dosGetCurDir(0, curDir, sizeof curDir) != 0) return;
    DosFind* find = findForLevel(walkDepth);
    if (!find) return;   // deeper than any path this platform can name
    ++walkDepth;
    if (RunState == RUN_OK) filePass(find);
    if (RunState == RUN_OK && optSubdir) subdirectoryPass(find);
    --walkDepth;
}

void checkFile(const char* name)
{
    pollEscape();
    size_t length = strlen(name);
    if (length >= sizeof foundName) length = sizeof foundName - 1;
    memcpy(foundName, name, length);
    foundName[length] = '\0';
    recordMatch(foundName, "", "");

    if (!optLzh || !namesArchive(foundName)) return;
    char archivePath[DOS_PATH_SIZE];
    size_t dirLength = strlen(curDir);
    const char* separator = dirLength == 3 ? "" : "\\";
    if (dirLength + strlen(separator) + length >= sizeof archivePath) return;   // cannot be named
    memcpy(archivePath, curDir, dirLength);
    strcpy(archivePath + dirLength, separator);
    strcat(archivePath, foundName);

    dosSetDrive(driveOf(tmpDir));
    dosChDir(tmpDir);
    searchArchive(archivePath, "");
    dosSetDrive(driveOf(curDir));
    dosChDir(curDir);
}
