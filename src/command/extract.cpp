// Commands on archived files: each member of the entry's chain is extracted
// into a work directory of its own under TMP, one level inside the other, the
// command runs in the innermost one, and everything is removed again from the
// inside out.
#include "command/command.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "core/directories.h"
#include "core/dos_paths.h"
#include "core/entry_text.h"
#include "core/selection.h"
#include "core/sjis.h"
#include "core/text.h"
#include "platform/platform.h"
#include "search/search.h"

MemberDelivery memberDelivery;

namespace {

enum {
    PATH_WINDOW_WIDTH = 73,    // columns 7-80 of the path line, short of the wrap
};

// The next component, as it stands in the entry (filling blanks included,
// an empty one too); false when the chain has no more.
bool nextChainComponent(ChainCursor* cursor, char* out, size_t size)
{
    if (!cursor->pos) return false;
    size_t length;
    const char* piece = cursor->pos;
    cursor->pos = takeComponent(piece, &length);
    size_t kept = length < size ? length : size - 1;
    memcpy(out, piece, kept);
    out[kept] = '\0';
    return true;
}

void dropFillingBlanks(char* name) { name[withoutFillingBlanks(name, strlen(name))] = '\0'; }

// A member is asked for by its path in its container (runCommand refuses an
// entry with any other) and written under its base name: a file of the work
// directory and nothing else.
void deleteMember(const char* member)
{
    if (isMemberPath(member)) dosDeleteFile(memberBaseName(member));
}

// The command runs only on the file this extraction wrote: the archiver said
// so and the file is there (a stale one was deleted before the call).
bool memberWritten(int status, const char* member)
{
    if (status != 0 || !isMemberPath(member)) return false;
    DosFile* file = dosOpen(memberBaseName(member), DOS_READ_BINARY);
    if (!file) return false;
    dosClose(file);
    return true;
}

// The archiver's own messages stand above; the failure is said under them
// (a work area without room for the archive's copy first) and waits for a
// key, and nothing runs.
void reportExtractFailure(const char* archive, const char* member, int status)
{
    if (memberDelivery.mode) memberDelivery.status = DELIVERY_EXTRACT_FAILED;
    conSetAttr(ATTR_NOTICE);
    if (status == DOS_LHA_NO_ROOM) conPrintf(MSG_NO_ROOM, archive);
    conPrintf(MSG_EXTRACT_FAILED, archive, member);
    conSetAttr(ATTR_NORMAL);
    if (conIsPipe()) return;   // no one to press a key
    waitAnyKey();
    ringBell();
    dosFlushKeys();
    conGetKey();
}

// Leaves the work directory and removes it; a directory that still holds
// something stays and is used again next time.
void leaveWorkDir()
{
    if (dosChDir("..") == 0) dosRmDir(WORK_DIR_NAME);
}

// Extracts `member` from the archive on disk into the current (work)
// directory. `archiveDir` is the entry's directory, `archiveField` the first
// component as the entry holds it; `found` the chosen file as the walk found
// it (nullptr for a catalogue's entry). Returns the archiver's status (-1 when
// it did not run).
int extractFromDisk(const char* archiveDir, const char* archiveField, const char* member, const DosFound* found)
{
    static char archivePath[DOS_PATH_SIZE];
    if (!joinDosPath(archivePath, sizeof archivePath, archiveDir, archiveField)) return -1;
    // The length that decides on the copy counts the filling blanks.
    size_t length = strlen(archivePath);
    int archiveDrive = namedDrive(archivePath);
    if (archiveDrive == 0 || member[0] == '\0') return -1;
    // The archive's own name: a trailing blank the search found is part of
    // it and names another file than the name without it.
    size_t nameAt = length - strlen(archiveField);
    archivePath[nameAt + fileNameLength(archiveField, strlen(archiveField))] = '\0';

    if (archiveDrive != namedDrive(directories.tmpDriveDir)) {
        // The archiver finds the archive through its drive's current directory.
        SavedDirectories saved;
        startSaving(&saved, false);   // the current drive stays the work area's
        if (!saveDirectory(&saved, archiveDrive)) return -1;
        int status = -1;
        if (dosChDir(archiveDir, found) == 0)
            status = extractFromArchive(LHA_EXTRACT_SWITCHES, archivePath, length, member, found);
        restoreDirectories(&saved);
        return status;
    }
    return extractFromArchive(LHA_EXTRACT_SWITCHES, archivePath, length, member, found);
}

// The file is out of its archives, in the current (work) directory.
void useExtracted(const char* line)
{
    dosGetCurDir(0, selection.selectedDir, sizeof selection.selectedDir);
    if (memberDelivery.mode)
        deliverChosen();
    else
        executeInDir(line);
}

// Writes a directory into the value part of the path line, its end kept when
// it is too long (never splitting a double-byte character).
void putPathValue(const char* dir)
{
    size_t length = strlen(dir);
    if (length <= PATH_WINDOW_WIDTH) {
        conPuts(dir);
        return;
    }
    const char* tail = dir;
    while (strlen(tail) > PATH_WINDOW_WIDTH - 3)
        tail += sjisCharWidth(tail, 0);
    conPuts("...");
    conPuts(tail);
}

}  // namespace

void showWorkDir()
{
    if (conIsPipe()) return;   // a screen text: standard error carries messages only
    char dir[DOS_PATH_SIZE];
    if (dosGetCurDir(0, dir, sizeof dir) != 0) dir[0] = '\0';
    conWindow(7, 3, SCREEN_WIDTH, 3);
    conClearWindow();
    conSetAttr(ATTR_NOTICE);
    putPathValue(dir);
    conSetAttr(ATTR_NORMAL);
    conWindow(1, 5, SCREEN_WIDTH, 10);
    conClearWindow();
    conGotoXY(1, 6);
    drawRule(RULE_WIDTH);
    conWindow(1, 4, SCREEN_WIDTH, 10);
    conGotoXY(1, 1);
}

void extractForCommand(const char* line)
{
    SavedDirectories saved;
    startSaving(&saved, true);
    saveDirectory(&saved, 0);
    int tmpDrive = namedDrive(directories.tmpDir);
    if (tmpDrive) saveDirectory(&saved, tmpDrive);

    static char archiveDir[DOS_PATH_SIZE];
    ChainCursor cursor;
    snprintf(cursor.chain, sizeof cursor.chain, "%s", selection.selectedEntry);
    snprintf(archiveDir, sizeof archiveDir, "%s", selection.selectedDir);
    cursor.pos = cursor.chain;
    cursor.level = 0;
    DosFound found;
    const DosFound* chosen = chosenAsFound(&found);

    if (tmpDrive && dosSetDrive(tmpDrive) == 0 && dosGetDrive() == tmpDrive && dosChDir(directories.tmpDir) == 0) {
        dosMkDir(WORK_DIR_NAME);
        if (dosChDir(WORK_DIR_NAME) == 0) {
            static char archiveField[TEXT_SIZE];
            char member[TEXT_SIZE];
            nextChainComponent(&cursor, archiveField, sizeof archiveField);
            if (!nextChainComponent(&cursor, member, sizeof member)) member[0] = '\0';
            dropFillingBlanks(member);
            showWorkDir();
            deleteMember(member);   // a stale copy must never be taken for this one
            Companions companions;
            companionsBefore(&companions, member);
            int status = extractFromDisk(archiveDir, archiveField, member, chosen);
            companionsAfter(&companions, member);
            cursor.level = 3;
            if (!memberWritten(status, member)) {
                archiveField[fileNameLength(archiveField, strlen(archiveField))] = '\0';
                reportExtractFailure(archiveField, member, status);
            } else if (selection.chainLevel == 2) {
                useExtracted(line);
            } else {
                extractNested(line, memberBaseName(member), &cursor);
            }
            deleteMember(member);
            deleteCompanions(&companions);
            leaveWorkDir();
        }
    }

    restoreDirectories(&saved);
}

void extractNested(const char* line, const char* archiveName, ChainCursor* cursor)
{
    char member[TEXT_SIZE];
    if (!nextChainComponent(cursor, member, sizeof member)) return;
    dropFillingBlanks(member);
    dosMkDir(WORK_DIR_NAME);
    if (dosChDir(WORK_DIR_NAME) != 0) return;
    showWorkDir();

    static char drive[DOS_PATH_SIZE], dir[DOS_PATH_SIZE], name[DOS_PATH_SIZE], ext[DOS_PATH_SIZE];
    char argument[DOS_PATH_SIZE];
    dosSplitPath(archiveName, drive, dir, name, ext);
    deleteMember(member);
    Companions companions;
    companionsBefore(&companions, member);
    int status = -1;
    if (member[0] && isBaseName(archiveName) && joinText(argument, sizeof argument, "..\\", name, ext))
        status = dosRunLhaExtract(LHA_EXTRACT_SWITCHES, argument, member);
    companionsAfter(&companions, member);

    if (!memberWritten(status, member)) {
        reportExtractFailure(archiveName, member, status);
    } else if (cursor->level >= selection.chainLevel) {
        useExtracted(line);
    } else {
        cursor->level++;
        extractNested(line, memberBaseName(member), cursor);
    }
    deleteMember(member);
    deleteCompanions(&companions);
    leaveWorkDir();
}

void deliverChosen()
{
    size_t length;
    const char* piece = componentAt(selection.selectedEntry, selection.chainLevel, &length);
    char name[TEXT_SIZE], path[DOS_PATH_SIZE];
    if (!piece) return;
    length = selection.chainLevel == 1 ? fileNameLength(piece, length) : withoutFillingBlanks(piece, length);
    if (length >= sizeof name) return;
    memcpy(name, piece, length);
    name[length] = '\0';
    // A member out of a folder of its container was written by its base name.
    const char* written = selection.chainLevel == 1 ? name : memberBaseName(name);
    if (!joinDosPath(path, sizeof path, selection.selectedDir, written)) return;
    memberDelivery.status = dosCopyOut(path, memberDelivery.mode == DELIVER_INTO_DIR);
}

void resetMemberDelivery()
{
    memberDelivery = MemberDelivery{DELIVER_NONE, DELIVERY_NOT_REACHED};
    dosCopyTarget(nullptr);
}
