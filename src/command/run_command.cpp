// Running a command on the chosen file: the placeholder replaced by the file's
// name, the line confirmed in the editor, then run in the file's directory (or
// in a work directory, once the file has been extracted from its archives).
#include "command/command.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "core/directories.h"
#include "core/dos_paths.h"
#include "core/entry_text.h"
#include "core/result_store.h"
#include "core/run_state.h"
#include "core/selection.h"
#include "core/shell_bytes.h"
#include "platform/platform.h"
#include "search/search.h"

char savedLha[ENV_TEXT_SIZE];
char savedLharc[ENV_TEXT_SIZE];

namespace {

enum {
    PLACEHOLDER_LENGTH = 12,   // the width of an 8.3 name
    COMMAND_SIZE = 130,        // the editor's buffer
    EDIT_WIDTH = 79,           // the longest line the editor keeps
    SHELL_LINE_MAX = 123,      // a longer line does not fit a command tail
    QUOTED_SIZE = 4 * TEXT_SIZE + 3,
    EXPANDED_SIZE = COMMAND_SIZE + QUOTED_SIZE,
};

char nameField[TEXT_SIZE];
char quotedName[QUOTED_SIZE];
char expandedLine[EXPANDED_SIZE];

// Component `level` (from 1) of an entry text, empty ones counted, without
// the blanks that fill it: for the first, as fileNameLength says, since a
// disk file's name may end in a blank of its own. A missing one is empty.
void readComponent(const char* entry, int level, char* out, size_t size)
{
    size_t length;
    const char* piece = componentAt(entry, level, &length);
    out[0] = '\0';
    if (!piece) return;
    length = level == 1 ? fileNameLength(piece, length) : withoutFillingBlanks(piece, length);
    if (length >= size) length = size - 1;
    memcpy(out, piece, length);
    out[length] = '\0';
}

// The name of the chosen file as the command's directory holds it: a
// member's base name (its extraction writes that), a disk file's name.
void readChosenName(char* out, size_t size)
{
    readComponent(selection.selectedEntry, selection.chainLevel, out, size);
    if (selection.chainLevel >= 2) memmove(out, memberBaseName(out), strlen(memberBaseName(out)) + 1);
}

// The name as one shell word: unchanged when every byte is plain, else in
// single quotes with each quote written as '\''. A name that begins like an
// option ('-', or '+' as less and vi take a command) is written as ./NAME, so
// the program sees a file; the command runs in the file's directory.
void quoteName(const char* name, char* out)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    bool plain = true;
    for (; *p; p++)
        if (!isPlainNameByte(*p)) plain = false;
    const char* prefix = (name[0] == '-' || name[0] == '+') ? "./" : "";
    if (plain) {
        strcpy(out, prefix);
        strcat(out, name);
        return;
    }
    char* o = out;
    *o++ = '\'';
    strcpy(o, prefix);
    o += strlen(prefix);
    for (const char* s = name; *s; s++) {
        if (*s == '\'') {
            memcpy(o, "'\\''", 4);
            o += 4;
        } else {
            *o++ = *s;
        }
    }
    *o++ = '\'';
    *o = '\0';
}

// Whether `at` stands inside quotes of the line, as a POSIX shell reads it:
// there the shell hands the text on (often to another interpreter, as in
// sh -c '...'), so no quoting of ours can make every name safe.
bool insideQuotes(const char* line, const char* at)
{
    char quote = 0;
    for (const char* p = line; p < at; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (isLeadByte(c) && p + 1 < at) {
            p++;   // a trail byte is no quote or backslash
        } else if (quote == '\'') {
            if (c == '\'') quote = 0;
        } else if (c == '\\') {
            if (p + 1 < at) p++;
        } else if (quote == '"') {
            if (c == '"') quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = static_cast<char>(c);
        }
    }
    return quote != 0;
}

// A name that may stand between the template's own quotes: letters, digits,
// blanks, ". _ - + , @ % =" and non-ASCII characters only, as the host
// spells it where the command will find it.
bool fitsInQuotes(const char* name)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++) {
        if (isLeadByte(*p) && p[1]) {
            p++;   // the host's spelling of the character is checked below
            continue;
        }
        if (!isQuoteSafeByte(*p)) return false;
    }
    if (selection.chainLevel != 1) return dosNameFitsInQuotes(directories.tmpDir, name) != 0;
    DosFound found;
    return dosNameFitsInQuotes(selection.selectedDir, name, chosenAsFound(&found)) != 0;
}

enum Expansion { NO_PLACEHOLDER, EXPANDED, REFUSED };

// Whether the line is `length` bytes at `at` behind the two blanks of the
// letter and colon, and blanks after them.
bool onlyBlanksAround(const char* line, const char* at, size_t length)
{
    if (at - line > 2) return false;
    for (const char* p = line; p < at; p++)
        if (*p != ' ') return false;
    for (const char* p = at + length; *p; p++)
        if (*p != ' ') return false;
    return true;
}

// Puts the chosen component in place of the first placeholder: filled to its
// 12 bytes when it is not longer, else whole, so that the line grows. Outside
// quotes the name is quoted as one shell word; inside the template's quotes
// it goes in as it is, or, when it could change the command, not at all.
// `nameOnly` tells whether the line is then the file's name and nothing else.
Expansion expandPlaceholder(char* line, bool* nameOnly)
{
    char* at = strstr(line, PLACEHOLDER);
    if (!at) return NO_PLACEHOLDER;
    readChosenName(nameField, sizeof nameField);
    if (!insideQuotes(line, at)) {
        quoteName(nameField, quotedName);
    } else if (fitsInQuotes(nameField)) {
        const char* prefix = (nameField[0] == '-' || nameField[0] == '+') ? "./" : "";
        snprintf(quotedName, sizeof quotedName, "%s%s", prefix, nameField);
    } else {
        return REFUSED;
    }
    size_t nameLength = strlen(quotedName);
    if (nameLength <= PLACEHOLDER_LENGTH) {
        memset(at, ' ', PLACEHOLDER_LENGTH);
        memcpy(at, quotedName, nameLength);
    } else {
        const char* rest = at + PLACEHOLDER_LENGTH;
        memmove(at + nameLength, rest, strlen(rest) + 1);
        memcpy(at, quotedName, nameLength);
    }
    *nameOnly = onlyBlanksAround(line, at, nameLength);
    return EXPANDED;
}

// Every component up to the chosen one names one file in its directory: the
// first a disk file's name, the others members' base names. A catalogue line
// or a listing that says otherwise runs nothing.
bool choiceStaysInPlace()
{
    for (int level = 1; level <= selection.chainLevel; level++) {
        readComponent(selection.selectedEntry, level, nameField, sizeof nameField);
        size_t length = strlen(nameField);
        if (level == 1 ? !isFileName(nameField, length) : !isMemberPath(nameField, length)) return false;
    }
    return true;
}

bool holdsProgramMark(const char* line)
{
    return strstr(line, ".EXE") || strstr(line, ".COM") || strstr(line, ".BAT");
}

// The length the editor shows: trailing blanks are dropped, the first byte never.
size_t shownLength(const char* line)
{
    size_t length = strlen(line);
    while (length > 1 && line[length - 1] == ' ') length--;
    return length;
}

// A line that cannot be offered: one that the editor would cut (a cut could
// end a quoted name half-way and run a different command), a name the
// template's quotes cannot hold, an entry that reaches out of its place.
void refuseLine(const char* why)
{
    openPromptLine();
    conSetAttr(ATTR_NOTICE);
    conPuts(why);
    conSetAttr(ATTR_NORMAL);
    waitAnyKey();
    ringBell();
    dosFlushKeys();
    conGetKey();
}

// Makes the drive and directory of `dir` current (the very one found, with
// `found`); 0 on success.
int enterDirectory(const char* dir, const DosFound* found)
{
    int drive = namedDrive(dir);
    if (drive == 0 || dosSetDrive(drive) != 0 || dosGetDrive() != drive) return -1;
    return dosChDir(dir, found);
}

}  // namespace

size_t fileNameLength(const char* component, size_t length)
{
    size_t found = selection.selectedOrigin.nameLength;
    if (found > 0 && found <= length) {
        bool filling = true;
        for (size_t i = found; i < length; i++)
            if (component[i] != ' ') filling = false;
        if (filling) return found;
    }
    return withoutFillingBlanks(component, length);
}

void resetRunCommand() { savedLha[0] = savedLharc[0] = '\0'; }

// The chosen file is the very host entry the search found, not a name
// spelled alike beside it.
const DosFound* chosenAsFound(DosFound* found)
{
    if (selection.selectedOrigin.nameLength == 0) return nullptr;
    copyText(found->dir, selection.selectedDir, sizeof found->dir);
    readComponent(selection.selectedEntry, 1, found->name, sizeof found->name);
    found->dirSpellings = selection.selectedOrigin.dirSpellings;
    found->spelling = selection.selectedOrigin.spelling;
    return found;
}

void runCommand(const char* command)
{
    int entryState = RunState;
    if (!resultStore.haveResults || RunState >= RUN_EXTRACT_FAILED) return;
    RunState = RUN_OK;

    snprintf(expandedLine, COMMAND_SIZE, "%s", command);
    size_t length = strlen(expandedLine);
    if (length < 2) {
        memset(expandedLine + length, ' ', 2 - length);
        expandedLine[2] = '\0';
    }
    expandedLine[0] = expandedLine[1] = ' ';

    if (!choiceStaysInPlace()) {
        refuseLine(MSG_UNSAFE_CHOICE);
        RunState = entryState;
        return;
    }
    int cursorAtStart = 0;
    bool nameOnly = false;
    Expansion expansion = expandPlaceholder(expandedLine, &nameOnly);
    if (expansion == REFUSED) {
        refuseLine(MSG_QUOTED_PLACEHOLDER);
        RunState = entryState;
        return;
    }
    // A line that is only the name of a file that is not a program (Enter, or
    // a template of the placeholder alone) starts with the cursor in front of
    // the name, ready for a program to be typed there, however long the name.
    if (expansion == EXPANDED) cursorAtStart = nameOnly && !holdsProgramMark(expandedLine);

    if (shownLength(expandedLine) > EDIT_WIDTH) {
        refuseLine(MSG_LINE_TOO_LONG);
        RunState = entryState;
        return;
    }
    char editBuffer[COMMAND_SIZE];
    strcpy(editBuffer, expandedLine);
    showEditPrompt();
    editLine(editBuffer, cursorAtStart);
    conSetAttr(ATTR_NORMAL);
    if (RunState == RUN_OK) {
        conSetCursor(CURSOR_NORMAL);
        if (selection.chainLevel == 1)
            executeInDir(editBuffer);
        else
            extractForCommand(editBuffer);
        conSetCursor(CURSOR_HIDDEN);
    }
    RunState = entryState;
}

void executeInDir(const char* line)
{
    SavedDirectories saved;
    startSaving(&saved, true);
    saveDirectory(&saved, 0);
    if (int pathDrive = namedDrive(directories.pathDriveDir)) saveDirectory(&saved, pathDrive);
    int tmpDrive = namedDrive(directories.tmpDriveDir);
    if (tmpDrive) saveDirectory(&saved, tmpDrive);

    if (tmpDrive) dosChDir(directories.tmpDriveDir);
    // A command meant for the file's directory is never run anywhere else.
    // Past the first level the file is an extracted member in a work directory.
    DosFound found;
    const DosFound* chosen = selection.chainLevel == 1 ? chosenAsFound(&found) : nullptr;
    bool entered = enterDirectory(selection.selectedDir, chosen) == 0;

    dosPutEnv(savedLha);
    dosPutEnv(savedLharc);
    dosPutEnv(MSG_PROMPT_SETTING);
    conWindow(1, 1, SCREEN_WIDTH, listRows + 4);
    conClearWindow();
    restoreKeyDefs();
    if (!entered) {
        conSetAttr(ATTR_NOTICE);
        conPrintf(MSG_NOT_FOUND, selection.selectedDir);
        conSetAttr(ATTR_NORMAL);
    } else if (strlen(line) <= SHELL_LINE_MAX) {
        // The chosen file, named as the command's directory holds it.
        readChosenName(nameField, sizeof nameField);
        dosRunCommand(line, nameField, chosen);
    }
    initConsoleMode();
    conPuts("\r\n");
    waitAnyKey();
    ringBell();
    dosFlushKeys();
    conGetKey();
    dosPutEnv("LHA=");
    dosPutEnv("LHARC=");

    if (directories.startDir[0]) dosChDir(directories.startDir);
    restoreDirectories(&saved);
}
