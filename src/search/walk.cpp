// The directory walk: the files of a directory first, then (with S) each of its
// subdirectories, depth-first in enumeration order.
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "core/directories.h"
#include "core/dos_paths.h"
#include "core/run_state.h"
#include "core/search_argument.h"
#include "core/search_options.h"
#include "core/text.h"
#include "core/walk_position.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

// One enumeration of each directory serves both passes: its files are checked
// at once and the names of its subdirectories are kept, in order, for the
// subdirectory pass. The name lists
// belong to the levels of the walk and are reused, so a deep tree allocates
// once per new depth and never per file.
enum { MAX_WALK_DEPTH = DOS_PATH_SIZE / 2 };
struct NameList {
    char* text;        // names, each after its spelling ('0' + DOS_SPELLED_*) and ending in a zero byte
    size_t used, size;
};
NameList levelDirs[MAX_WALK_DEPTH];
int walkDepth;
// Attribute masks of the two enumerations (files, subdirectories).
int fileAttrMask = WALK_FILE_ATTRS;
int dirAttrMask = WALK_DIR_ATTRS;
DosFind walkFind;      // one enumeration is open at a time
// With --contains the files of the directory are gathered first and read
// together (several at once), then checked in order with their answers.
NameList dirFiles;
const char** aheadNames;
int* aheadSpellings;
unsigned char* aheadHolds;
size_t aheadSize;
// A container named as the search path: the one file of its directory that
// the walk looks at (empty: every file, as usual).
char onlyFile[DOS_PATH_SIZE];

int keepName(NameList* list, const char* name, int spelling)
{
    size_t length = strlen(name) + 2;
    if (list->used + length > list->size) {
        size_t size = list->size ? list->size * 2 : 4096;
        while (size < list->used + length) size *= 2;
        char* text = static_cast<char*>(realloc(list->text, size));
        if (!text) return -1;
        list->text = text;
        list->size = size;
    }
    list->text[list->used] = static_cast<char>('0' + spelling);
    memcpy(list->text + list->used + 1, name, length - 1);
    list->used += length;
    return 0;
}

// "." and ".." are never entered; other names beginning with "." are the
// host's hidden directories and are searched like any other.
int isDotDirectory(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

int isSubdirectory(const DosFind* find)
{
    return (find->attrib & DOS_ATTR_DIRECTORY) && !isDotDirectory(find->name);
}

void checkGatheredFiles();
void checkFound(const char* name, int tested);

// Makes the drive of the full path `dir` current and changes to it; a drive
// already there is not changed again (one archive after another).
void enterDirectory(const char* dir)
{
    int drive = driveOf(dir);
    dosSetDrive(drive);
    char here[DOS_PATH_SIZE];
    if (dosGetCurDir(drive, here, sizeof here) != 0 || strcmp(here, dir) != 0) dosChDir(dir);
}

// One enumeration of the directory: the files that the archive mask takes
// are checked on the way, the names of its subdirectories are kept, in order,
// for the subdirectory pass (with S). Ends early when RunState leaves RUN_OK:
// no subdirectory is entered then.
void readDirectory(NameList* dirs)
{
    dirs->used = 0;
    dirFiles.used = 0;
    int wantDirs = searchOptions.optSubdir;
    int gather = containsCount > 0;
    // Without archives to look into, a file whose name does not match is
    // nothing to checkFile but its key polls: the enumeration leaves it out
    // and tells where it stood, and the key is polled there. (Polls in a row,
    // with nothing shown between them, see what the first one sees.)
    int (*fileTest)(const char*) = searchOptions.optLzh || gather || matchesEveryName() ? nullptr : matchesSpec;
    int found = dosFindFirstSplit(searchArgument.archiveMask, fileAttrMask, wantDirs ? dirAttrMask : 0, fileTest, &walkFind);
    for (;;) {
        if (walkFind.passed > 0) pollEscape();
        if (found != 0 || RunState != RUN_OK) break;
        if (walkFind.attrib & DOS_ATTR_DIRECTORY) {
            if (isSubdirectory(&walkFind)) keepName(dirs, walkFind.name, walkFind.spelling);
        } else if (gather) {
            keepName(&dirFiles, walkFind.name, walkFind.spelling);
        } else {
            walkPosition.foundSpelling = walkFind.spelling;
            checkFound(walkFind.name, fileTest || matchesEveryName());
        }
        if (RunState != RUN_OK) break;
        found = dosFindNext(&walkFind);
    }
    dosFindClose(&walkFind);
    if (gather && RunState == RUN_OK) checkGatheredFiles();
}

int makeAheadRoom(size_t count)
{
    if (count <= aheadSize) return 0;
    size_t size = aheadSize ? aheadSize : 256;
    while (size < count) size *= 2;
    const char** names = static_cast<const char**>(realloc(aheadNames, size * sizeof *aheadNames));
    if (names) aheadNames = names;
    int* spellings = static_cast<int*>(realloc(aheadSpellings, size * sizeof *aheadSpellings));
    if (spellings) aheadSpellings = spellings;
    unsigned char* holds = static_cast<unsigned char*>(realloc(aheadHolds, size));
    if (holds) aheadHolds = holds;
    if (!names || !spellings || !holds) return -1;
    aheadSize = size;
    return 0;
}

// The gathered files: those whose name matches are read together, then each
// is checked as the enumeration gave it.
void checkGatheredFiles()
{
    size_t count = 0;
    for (size_t at = 0; at < dirFiles.used; at += strlen(dirFiles.text + at + 1) + 2) ++count;
    size_t tested = 0;
    if (makeAheadRoom(count) == 0) {
        for (size_t at = 0; at < dirFiles.used; at += strlen(dirFiles.text + at + 1) + 2)
            if (matchesSpec(dirFiles.text + at + 1)) {
                aheadNames[tested] = dirFiles.text + at + 1;
                aheadSpellings[tested++] = dirFiles.text[at] - '0';
            }
        filesHoldContent(aheadNames, aheadSpellings, static_cast<int>(tested), aheadHolds);
    }
    // Every container is searched, whether its own name matches or not.
    const char** all = static_cast<const char**>(malloc((count ? count : 1) * sizeof *all));
    if (all) {
        size_t n = 0;
        for (size_t at = 0; at < dirFiles.used; at += strlen(dirFiles.text + at + 1) + 2) all[n++] = dirFiles.text + at + 1;
        askArchivesAhead(all, static_cast<int>(n));
        free(all);
    }
    size_t next = 0;
    for (size_t at = 0; at < dirFiles.used && RunState == RUN_OK; at += strlen(dirFiles.text + at + 1) + 2) {
        const char* name = dirFiles.text + at + 1;
        int answer = -1;   // not read ahead: read when it matches
        if (next < tested && aheadNames[next] == name) answer = aheadHolds[next++];
        presetFileContent(answer);
        walkPosition.foundSpelling = dirFiles.text[at] - '0';
        checkFile(name);
    }
    presetFileContent(-1);
    dosForgetLhaAhead();
}

void subdirectoryPass(const NameList* dirs)
{
    for (size_t at = 0; at < dirs->used; at += strlen(dirs->text + at) + 1) {
        // The very directory the enumeration gave, not a twin spelled the other way.
        if (dosChDirFound(dirs->text + at + 1, dirs->text[at] - '0') == 0) {
            walkDirectory();
            dosChDirUp();
        }
    }
}

// The file pass over the one file named as the path; no subdirectory.
void onlyFilePass()
{
    if (dosFindFirst(searchArgument.archiveMask, fileAttrMask, &walkFind) != 0) return;
    do {
        if (strcmp(walkFind.name, onlyFile) != 0) continue;
        walkPosition.foundSpelling = walkFind.spelling;
        checkFile(walkFind.name);
        break;
    } while (RunState == RUN_OK && dosFindNext(&walkFind) == 0);
    dosFindClose(&walkFind);
}

}  // namespace

void walkOnlyFile(const char* name) { copyText(onlyFile, name, sizeof onlyFile); }

void walkDirectory()
{
    if (dosGetCurDir(0, walkPosition.curDir, sizeof walkPosition.curDir) != 0) return;
    walkPosition.curDirSpellings = dosCurDirSpellings();
    if (onlyFile[0] && walkDepth == 0) {
        if (RunState == RUN_OK) onlyFilePass();
        releaseWorkLevels();
        return;
    }
    if (walkDepth >= MAX_WALK_DEPTH) return;   // deeper than any path can name
    NameList* dirs = &levelDirs[walkDepth];
    ++walkDepth;
    if (RunState == RUN_OK) readDirectory(dirs);
    // The archives' work directories go before the next directory is walked.
    releaseWorkLevels();
    if (RunState == RUN_OK && searchOptions.optSubdir) subdirectoryPass(dirs);
    --walkDepth;
}

void checkFile(const char* name) { checkFound(name, 0); }

namespace {

// checkFile, for a name that has passed matchesSpec when `tested`.
void checkFound(const char* name, int tested)
{
    pollEscape();
    size_t length = strlen(name);
    if (length >= sizeof walkPosition.foundName) length = sizeof walkPosition.foundName - 1;
    memcpy(walkPosition.foundName, name, length);
    walkPosition.foundName[length] = '\0';
    if (tested)
        recordTestedMatch("", "");
    else
        recordMatch(walkPosition.foundName, "", "");

    if (!searchOptions.optLzh || !isArchiveFile(walkPosition.foundName)) return;
    char archivePath[DOS_PATH_SIZE];
    if (!joinDosPath(archivePath, sizeof archivePath, walkPosition.curDir, walkPosition.foundName)) return;   // cannot be named
    // Named in the current directory: its path is not looked up again.
    if (isProgramName(walkPosition.foundName) && !carriesArchiveFile(walkPosition.foundName)) return;

    enterDirectory(directories.tmpDir);
    searchArchive(archivePath, "");
    enterDirectory(walkPosition.curDir);
}

}  // namespace

void resetWalk()
{
    walkDepth = 0;
    onlyFile[0] = '\0';
    fileAttrMask = WALK_FILE_ATTRS;
    dirAttrMask = WALK_DIR_ATTRS;
}
