// The start-up: archiver variables, the work area, the option word, the search
// paths or the result file, the search argument and the command table; and the
// checks and selection of search paths.
#include <cstring>

#include "command/command.h"
#include "console/console.h"
#include "console/messages.h"
#include "core/directories.h"
#include "core/dos_paths.h"
#include "core/search_options.h"
#include "core/sjis.h"
#include "core/text.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "search/search.h"

char pathList[TEXT_SIZE];

namespace {

// The directory searched, as the drive's current directory names it.
char searchRoot[DOS_PATH_SIZE];
char optionText[TEXT_SIZE];   // the option word, from the command line or ZEKS

// '/' is typed for '\' on this host; a double-byte character is left whole.
void slashesToBackslashes(char* text)
{
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; p++) {
        if (isLeadByte(*p)) {
            if (!p[1]) break;
            p++;
        } else if (*p == '/') {
            *p = '\\';
        }
    }
}

[[noreturn]] void endWithCode(int code)
{
    conSetCursor(CURSOR_NORMAL);
    dosExit(code);
}

// Takes every "--contains TEXT" (or "--contains=TEXT") out of the arguments;
// the others close up in their order. Returns how many are left. A text that
// is empty, missing or too long ends the program with a message.
int takeContainsOptions(int argc, char** argv)
{
    static const char OPTION[] = "--contains";
    const size_t optionLength = sizeof OPTION - 1;
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        const char* text = nullptr;
        if (strcmp(argv[i], OPTION) == 0)
            text = i + 1 < argc ? argv[++i] : "";
        else if (strncmp(argv[i], OPTION, optionLength) == 0 && argv[i][optionLength] == '=')
            text = argv[i] + optionLength + 1;
        if (!text) {
            argv[kept++] = argv[i];
            continue;
        }
        int added = addContainsText(text);
        if (added != 0) {
            conSetAttr(ATTR_NOTICE);
            conPuts(added == CONTAINS_EMPTY ? MSG_CONTAINS_EMPTY : added == CONTAINS_TOO_LONG ? MSG_CONTAINS_TOO_LONG : MSG_CONTAINS_TOO_MANY);
            conSetAttr(ATTR_NORMAL);
            endWithCode(1);
        }
    }
    return kept;
}

void saveArchiverSetting(char* saved, const char* name)
{
    copyText(saved, name, ENV_TEXT_SIZE);
    appendText(saved, "=", ENV_TEXT_SIZE);
    const char* value = dosGetEnv(name);
    if (value) appendText(saved, value, ENV_TEXT_SIZE);
    char cleared[16];
    copyText(cleared, name, sizeof cleared - 1);
    appendText(cleared, "=", sizeof cleared);
    dosPutEnv(cleared);
}

// The work area must be an enterable "X:\..." directory; leaves every
// drive's directory as it was.
void checkWorkArea()
{
    const char* tmp = dosGetEnv("TMP");
    if (!tmp) explainTmp();
    char copy[DOS_PATH_SIZE];
    copyText(copy, tmp, sizeof copy);
    upcaseSjis(copy);
    if (!isFullDosPath(copy)) explainTmp();
    int drive = driveOf(copy);
    if (!drive || dosGetCurDir(drive, directories.tmpDriveDir, sizeof directories.tmpDriveDir) != 0) explainTmp();
    // The value as set: a trailing blank or backslash is the user's to fix.
    if (dosChDir(tmp) != 0) explainTmp();
    dosGetCurDir(drive, directories.tmpDir, sizeof directories.tmpDir);
    dosChDir(directories.tmpDriveDir);
}

void readOptionWord(const char* word)
{
    for (const char* p = word + 1; *p; p++) {
        switch (*p) {
        case 'B': searchOptions.optBeep = 1; break;
        case 'S': searchOptions.optSubdir = 1; break;
        case 'L': searchOptions.optLzh = 1; break;
        case 'N': searchOptions.optNlzh = searchOptions.optLzh = 1; break;
        case 'W': searchOptions.optWrite = 1; break;
        case 'R': searchOptions.optRead = 1; break;
        default: break;
        }
    }
}

int canOpen(const char* path)
{
    DosFile* file = dosOpen(path, DOS_READ_TEXT);
    if (!file) return 0;
    dosClose(file);
    return 1;
}

// The result file as named, else found in the current directory or along PATH.
int findResultFile(const char* name, int upcaseAsNamed)
{
    char candidate[DOS_PATH_SIZE];
    copyText(candidate, name, sizeof candidate);
    slashesToBackslashes(candidate);
    if (canOpen(candidate)) {
        if (upcaseAsNamed) upcaseSjis(candidate);
        copyText(directories.resultPath, candidate, sizeof directories.resultPath);
        return 1;
    }
    return dosSearchPath(candidate, 0, directories.resultPath, sizeof directories.resultPath) == 0;
}

// Returns the index of the search argument.
int readResultFileArgument(int argc, char** argv, int index)
{
    searchOptions.optWrite = 0;
    if (index >= argc) showUsageAndExit();
    if (index + 1 < argc) {
        char candidate[DOS_PATH_SIZE];
        copyText(candidate, argv[index], sizeof candidate);
        upcaseSjis(candidate);
        if (!findResultFile(candidate, 0)) showUsageAndExit();
        index++;
    } else {
        const char* named = dosGetEnv("ZEKD");
        if (!named || !findResultFile(named, 1)) showUsageAndExit();
    }
    searchOptions.optSubdir = 0;
    return index;
}

enum { NOT_FOUND = 1, NOT_A_DIRECTORY = 2 };

// The name behind a path's last '\\' (a trail byte may be 0x5C).
char* lastPathPart(char* path)
{
    char* name = path;
    for (char* p = path; *p; p++) {
        if (isLeadByte(static_cast<unsigned char>(*p)) && p[1])
            p++;
        else if (*p == '\\')
            name = p + 1;
    }
    return name;
}

// A path that names a container (GAME1.LZH, GAME.FDI) is searched as its
// directory holding that one file: its directory is entered and the walk is
// told the name. 0 then; NOT_A_DIRECTORY for any other file, NOT_FOUND when
// nothing is there.
int enterContainersDirectory(const char* path)
{
    DosStamp stamp;
    char found[DOS_PATH_SIZE];
    if (dosFileStamp(path, &stamp) != 0 || dosTrueName(path, found, sizeof found) != 0) return NOT_FOUND;
    char* name = lastPathPart(found);
    if (name - found < 3 || !isArchiveFile(name)) return NOT_A_DIRECTORY;
    char file[DOS_PATH_SIZE];
    copyText(file, name, sizeof file);
    // "X:\\" stays whole for a file in a drive's root.
    *(name - found == 3 ? name : name - 1) = '\0';
    if (dosChDir(found) != 0) return NOT_FOUND;
    walkOnlyFile(file);
    return 0;
}

[[noreturn]] void badPath(const char* path)
{
    conSetAttr(ATTR_NOTICE);
    conPrintf(MSG_NOT_FOUND, path);
    endWithCode(1);
}

// Host directories joined by ',', each put in the list as the DOS path of
// its drive, spelled as on the host; one that is no directory on a drive (or
// whose path holds the list's ',') is a bad path.
void appendHostPaths(const char* arg)
{
    const char* p = arg;
    char path[DOS_PATH_SIZE], dos[DOS_PATH_SIZE];
    int any = 0;
    size_t length;
    while (const char* token = nextToken(&p, ',', &length)) {
        // A path too long to hold is no directory, not the one its start names.
        // A container is taken too (checkPath searches inside it); any
        // other file is said to be no directory.
        if (!copyToken(path, sizeof path, token, length) || dosHostEntryPath(path, dos, sizeof dos) != 0 || strchr(dos, ',') ||
            strlen(pathList) + strlen(dos) + 2 > sizeof pathList)
            badPath(path);
        if (dosHostDirPath(path, dos, sizeof dos) != 0 && !isArchiveFile(lastPathPart(dos))) {
            conSetAttr(ATTR_NOTICE);
            conPrintf(MSG_NOT_A_DIRECTORY, path);
            endWithCode(1);
        }
        dosHostEntryPath(path, dos, sizeof dos);
        if (any) appendText(pathList, ",", sizeof pathList);
        appendText(pathList, dos, sizeof pathList);
        any = 1;
    }
    if (!any) badPath(arg);
}

// In the option word's place, /srv/pc98 is a host directory, not options: a
// '/' in front, another inside, and its first path a directory on the host.
int isHostDirArgument(const char* arg)
{
    if (arg[0] != '/' || !strchr(arg + 1, '/')) return 0;
    const char* p = arg;
    char first[DOS_PATH_SIZE], dos[DOS_PATH_SIZE];
    size_t length;
    const char* token = nextToken(&p, ',', &length);
    return token && copyToken(first, sizeof first, token, length) && dosHostDirPath(first, dos, sizeof dos) == 0;
}

// With two arguments left, the first is always the path list: DOS paths when
// its second character is a colon, else host directories. With one left,
// that one is the search argument (and the list ZEKP or the current
// directory), unless it stood in the option word's place as a host directory.
int readPathArgument(int argc, char** argv, int index, int hostFirst)
{
    if (index >= argc) return index;
    copyText(pathList, "Vux,", sizeof pathList);
    const char* arg = argv[index];
    const char* zekp = dosGetEnv("ZEKP");
    if (arg[0] && arg[1] == ':') {
        appendText(pathList, arg, sizeof pathList);
        index++;
    } else if (hostFirst || index + 1 < argc) {
        appendHostPaths(arg);
        return index + 1;
    } else if (zekp) {
        appendText(pathList, zekp, sizeof pathList);
    } else {
        // The current directory stays in the system's own spelling.
        appendText(pathList, directories.startDir, sizeof pathList);
        return index;
    }
    upcaseSjis(pathList);
    slashesToBackslashes(pathList);
    return index;
}

}  // namespace

void resetStartup() { optionText[0] = searchRoot[0] = pathList[0] = '\0'; }

void startUp(int argc, char** argv)
{
    resetState();
    saveArchiverSetting(savedLha, "LHA");
    saveArchiverSetting(savedLharc, "LHARC");
    argc = takeContainsOptions(argc, argv);
    if (argc < 2 || argc > 4) showUsageAndExit();
    dosGetCurDir(0, directories.startDir, sizeof directories.startDir);
    checkWorkArea();

    int index = 1;
    int hostFirst = isHostDirArgument(argv[1]);
    copyText(optionText, hostFirst ? "" : argv[1], sizeof optionText);
    if (optionText[0] == '/') {
        index = 2;
    } else {
        const char* zeks = dosGetEnv("ZEKS");
        if (zeks) copyText(optionText, zeks, sizeof optionText);
    }
    upcaseSjis(optionText);
    if (optionText[0] == '/') readOptionWord(optionText);

    if (searchOptions.optRead && containsCount > 0) {
        // A catalogue names files it does not hold: their bytes are not read here.
        conSetAttr(ATTR_NOTICE);
        conPuts(MSG_CONTAINS_WITH_READ);
        conSetAttr(ATTR_NORMAL);
        endWithCode(1);
    }
    if (searchOptions.optRead)
        index = readResultFileArgument(argc, argv, index);
    else
        index = readPathArgument(argc, argv, index, hostFirst);

    if (index >= argc) showUsageAndExit();
    parseSearchSpec(argv[index]);
    loadArchiveKinds();
    // The templates are read when a command or the template screen needs
    // them: a search alone, and pipe mode, never looks for ZEK.CFG.
}

void startUpForDelivery()
{
    resetState();
    saveArchiverSetting(savedLha, "LHA");
    saveArchiverSetting(savedLharc, "LHARC");
    dosGetCurDir(0, directories.startDir, sizeof directories.startDir);
    checkWorkArea();
}

void showUsageAndExit()
{
    listRows = 20;
    showHelp();
    endWithCode(1);
}

void checkPath(const char* path)
{
    char asGiven[DOS_PATH_SIZE], copy[DOS_PATH_SIZE];
    if (strlen(path) >= sizeof asGiven) {
        // Cut to fit, it could name another directory.
        conSetAttr(ATTR_NOTICE);
        conPrintf(MSG_NOT_FOUND, path);
        endWithCode(1);
    }
    copyText(asGiven, path, sizeof asGiven);
    copyText(copy, path, sizeof copy);
    upcaseSjis(copy);
    int drive = driveOf(copy);
    if (!drive || dosGetCurDir(drive, directories.pathDriveDir, sizeof directories.pathDriveDir) != 0) endWithCode(1);
    // A bare drive or a drive-relative path stands for the drive's current
    // directory, which must be there too: a drive that is not ready is a bad
    // path, never another drive's. The path is entered as spelled, so that of
    // two host directories that differ only in case the one named is searched.
    walkOnlyFile("");
    int absolute = isFullDosPath(copy);
    int entered = absolute ? dosChDir(asGiven) : dosChDir(directories.pathDriveDir);
    if (entered != 0 && absolute) entered = enterContainersDirectory(asGiven);
    if (entered != 0) {
        conSetAttr(ATTR_NOTICE);
        conPrintf(entered == NOT_A_DIRECTORY ? MSG_NOT_A_DIRECTORY : MSG_NOT_FOUND, copy);
        endWithCode(1);
    }
    dosGetCurDir(drive, searchRoot, sizeof searchRoot);
    dosChDir(directories.pathDriveDir);
}

void showPathList(const char* list)
{
    const char* p = list;
    char path[TEXT_SIZE];   // as long as the whole list: checkPath judges the length
    size_t length;
    if (!nextToken(&p, ',', &length)) return;   // the placeholder
    for (int first = 1; const char* token = nextToken(&p, ',', &length); first = 0) {
        copyToken(path, sizeof path, token, length);
        checkPath(path);
        conPrintf(first ? "%s\r\n" : "       %s\r\n", searchRoot);
    }
}

int selectSearchPath(const char* list, int n)
{
    const char* p = list;
    char path[TEXT_SIZE];
    size_t length;
    if (n < 1 || !nextToken(&p, ',', &length)) return -1;   // the placeholder
    const char* token = nullptr;
    for (int i = 0; i < n; i++)
        if (!(token = nextToken(&p, ',', &length))) return -1;
    copyToken(path, sizeof path, token, length);
    checkPath(path);
    int drive = driveOf(searchRoot);
    dosGetCurDir(drive, directories.pathDriveDir, sizeof directories.pathDriveDir);
    dosSetDrive(drive);
    dosChDir(searchRoot);
    return 0;
}
