// Searching inside LZH archives: the archiver lists each archive (the listing
// kept in memory), every member name goes to recordMatch, and with N every
// member that is itself an archive is extracted into a work directory of
// that level, made when the first such member comes, and searched the same
// way, one work directory deeper.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "core/directories.h"
#include "core/dos_paths.h"
#include "core/entry_text.h"
#include "core/run_state.h"
#include "core/search_options.h"
#include "core/text.h"
#include "core/walk_position.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

// The listing's lines are read whole: a member stored in folders is listed
// by its whole path, which may run past the 79 bytes of the figures. A longer
// line than this names no member that can be acted on, and is left out.
enum { LIST_LINE_SIZE = 2048, LIST_HEAD_LINES = 5 };
// Archives nested deeper than this are recorded but not opened: each level
// holds a work directory and a chain component, and a crafted archive could
// nest without end.
constexpr int MAX_NESTING = 32;

int nestingDepth;   // archive levels open below the disk archive

// The member name: from the third byte up to the first blank or the line end.
void takeMemberName(const char* line, char* member)
{
    int n = 0;
    if (strlen(line) > 2)
        for (const char* p = line + 2; *p && *p != ' ' && *p != '\n'; p++) member[n++] = *p;
    member[n] = '\0';
}

// The listing ends at a rule of "-" or at a short closing line (its tenth byte
// the line end).
int endsListing(const char* line)
{
    return line[0] == '-' || (strlen(line) >= 10 && line[9] == '\n');
}

// RUN_TEMP_FAILED, naming the work directory `name` in the current directory
// (or the current directory itself).
void noteTempFailure(const char* name)
{
    RunState = RUN_TEMP_FAILED;
    if (runFailures.tempFailedDir[0]) return;   // the first failure is the one to see
    char here[DOS_PATH_SIZE];
    if (dosGetCurDir(0, here, sizeof here) != 0) return;
    joinDosPath(runFailures.tempFailedDir, sizeof runFailures.tempFailedDir, here, name);   // empty when it does not fit
}

// A nested archive is opened only while the chain grown by it, the disk
// file's name and one more member still fit in an entry text.
int nestingFits(const char* chain, const char* member)
{
    return nestingDepth < MAX_NESTING &&
           strlen(chain) + strlen(member) + COMPONENT_COLUMNS + 2 + LIST_LINE_SIZE + sizeof walkPosition.foundName < TEXT_SIZE;
}

// This level's work directory, made and entered when its first member is
// extracted: a listing needs none.
struct WorkLevel {
    bool made;     // made and entered
    bool failed;   // could not be: no member of this level is extracted
    bool clean;    // holds nothing but the kept directory of the level below
};

// The work directories of the levels are kept, emptied, for the next
// archive of the same disk directory rather than made and removed for each
// one (on a journalled disk the pair costs more than the search inside):
// "$ZEK" in tmpDir and the keptLevels - 1 inside it exist. The walk removes
// them once the directory's files are done (releaseWorkLevels).
int keptLevels;

bool enterLevel(WorkLevel* level)
{
    if (level->made) return true;
    if (level->failed) return false;
    bool kept = keptLevels > nestingDepth && dosChDir(WORK_DIR_NAME) == 0;
    if (!kept && (dosMkDir(WORK_DIR_NAME) != 0 || dosChDir(WORK_DIR_NAME) != 0)) {
        noteTempFailure(WORK_DIR_NAME);
        level->failed = true;
        return false;
    }
    if (!kept) keptLevels = nestingDepth + 1;   // a deeper one is made afresh as well
    // Made now, or kept: found holding nothing more when the last archive left it.
    level->made = true;
    level->clean = true;
    return true;
}
// With --contains, the members of the archive being searched that hold the
// texts, as the archiver found them when the first member's name matched.
struct ContentArchive {
    const char* archivePath;
    int asked;
    char* names;   // each name ends in a zero byte
    size_t used, size;
};
ContentArchive* contentArchive;   // the innermost archive being searched

// A level whose work directory holds more than the kept one below it (what
// could not be deleted, or an archiver's stray file) is removed at once, so
// that the failure ends the run there, as it did when every level went.
void leaveLevel(WorkLevel* level)
{
    if (!level->made) return;
    dosChDir("..");
    if (dosDirHoldsOnly(WORK_DIR_NAME, WORK_DIR_NAME)) return;
    if (dosRmDir(WORK_DIR_NAME) != 0)
        noteTempFailure(WORK_DIR_NAME);
    else
        keptLevels = nestingDepth;
}

// A nested archive as the user knows it: the disk archive and the members
// leading to it ("C:\D\NEST.LZH>CUT.LZH"), not its copy in the work
// directory. The chain's components are padded to their column; the padding
// is dropped here.
bool chainAsShown(char* out, size_t size, const char* chain)
{
    if (!joinDosPath(out, size, walkPosition.curDir, walkPosition.foundName)) return false;
    size_t used = strlen(out);
    for (const char* at = chain; *at;) {
        const char* next = strchr(at + 1, '>');
        size_t length = next ? size_t(next - at) : strlen(at);
        while (length > 1 && at[length - 1] == ' ') --length;
        if (used + length >= size) return false;
        memcpy(out + used, at, length);
        used += length;
        at = next ? next : at + strlen(at);
    }
    out[used] = '\0';
    return true;
}

// The archive a message names: the disk archive's own path, or for one
// inside it the chain; its work copy when the chain does not fit.
const char* shownArchive(const char* archivePath, const char* chain)
{
    static char shown[TEXT_SIZE];
    if (!chain[0] || !chainAsShown(shown, sizeof shown, chain)) snprintf(shown, sizeof shown, "%s", archivePath);
    return shown;
}

// Extracts a member that is an archive, searches it one level deeper and
// deletes it again. The chain is grown by the member's component for the
// nested search and cut back afterwards.
void searchNested(const char* archivePath, char* chain, const char* member, WorkLevel* level)
{
    if (!enterLevel(level)) return;
    // The archiver is asked for the member by its path and writes its base
    // name here; searchListing saw to it that both are safe.
    const char* written = memberBaseName(member);
    // So that only this extraction's file is opened; a directory known to
    // hold none needs no look.
    if (!level->clean) dosDeleteFile(written);
    level->clean = false;
    Companions companions;
    companionsBefore(&companions, member);
    int status = extractFromArchive(LHA_NESTED_SWITCHES, archivePath, strlen(archivePath), member);
    companionsAfter(&companions, member);
    if (status != 0) {
        // A damaged archive is reported and the search goes on; a work
        // area without room ends the run, since every later result would
        // be short as well.
        conPrintf(MSG_EXTRACT_FAILED, shownArchive(archivePath, chain), member);
        if (status == DOS_LHA_NO_ROOM) {
            noteTempFailure("");
        } else {
            runFailures.extractFailures++;
            showSearching();
        }
        dosDeleteFile(written);   // whatever a failed extraction left behind
        deleteCompanions(&companions);
        return;
    }
    size_t cut = strlen(chain);
    snprintf(chain + cut, TEXT_SIZE - cut, ">%-*s", COMPONENT_COLUMNS, member);

    static char here[DOS_PATH_SIZE];
    char nested[DOS_PATH_SIZE];
    if (dosGetCurDir(0, here, sizeof here) == 0 &&
        joinDosPath(nested, sizeof nested, here, written)) {
        nestingDepth++;
        if (!isProgramName(member) || carriesArchiveFile(nested)) searchArchive(nested, chain);
        nestingDepth--;
    }
    chain[cut] = '\0';
    bool removed = dosDeleteFile(written) == 0;
    level->clean = deleteCompanions(&companions) && removed;
}

// Hands every member of the listing to recordMatch and opens the nested
// archives. The loop runs to the end whatever RunState says: nested archives
// are still extracted and removed, so every level can clean up.
void searchListing(DosFile* listing, const char* archivePath, char* chain, WorkLevel* level)
{
    char line[LIST_LINE_SIZE];   // one pair per nesting level: 32 at most
    char member[LIST_LINE_SIZE];
    for (int i = 0; i < LIST_HEAD_LINES; i++)
        if (!dosGets(line, sizeof line, listing)) return;
    int whole = 1;   // the line read starts a line of the listing
    while (dosGets(line, sizeof line, listing)) {
        int starts = whole;
        // Without its line feed a line is whole only at the end of the file.
        whole = strchr(line, '\n') != nullptr || strlen(line) + 1 < sizeof line;
        if (!starts) continue;   // the rest of a line too long to take
        if (endsListing(line)) break;
        takeMemberName(line, member);
        if (!member[0] || !whole) continue;
        if (!isMemberPath(member)) {
            // A drive, ".." or an empty part in a member's path would make
            // it a path to another file: such a member is left out, and said so.
            conPrintf(MSG_UNSAFE_NAME, member);
            continue;
        }
        recordMatch(member, chain, member);
        if (searchOptions.optNlzh && isArchiveMember(memberBaseName(member)) && nestingFits(chain, member))
            searchNested(archivePath, chain, member, level);
    }
}

// The texts as the archiver takes them, each in CP932 and then in UTF-8:
// how many words.
int archiverTexts(const char* texts[2 * MAX_CONTENT_TEXTS])
{
    for (int i = 0; i < containsCount; ++i) {
        texts[2 * i] = containsText[i];
        texts[2 * i + 1] = containsUtf8[i];
    }
    return 2 * containsCount;
}

int keepName(ContentArchive* archive, const char* name)
{
    size_t length = strlen(name) + 1;
    if (archive->used + length > archive->size) {
        size_t size = archive->size ? archive->size * 2 : 1024;
        while (size < archive->used + length) size *= 2;
        char* names = static_cast<char*>(realloc(archive->names, size));
        if (!names) return -1;
        archive->names = names;
        archive->size = size;
    }
    memcpy(archive->names + archive->used, name, length);
    archive->used += length;
    return 0;
}

// While the archiver reads the members, Esc and the stop prompt are live; a
// stop ends it.
int keepFinding()
{
    pollEscape();
    return RunState == RUN_OK;
}

// The archiver lists the members that hold every text, laid out as its
// listing and kept in memory: a content search needs no room in the work
// area. A damaged archive gives the members it could read.
void askForContent(ContentArchive* archive)
{
    archive->asked = 1;
    const char* texts[2 * MAX_CONTENT_TEXTS];
    DosFile* found = nullptr;
    dosRunLhaFind(archive->archivePath, texts, archiverTexts(texts), &found, keepFinding);
    if (found && RunState == RUN_OK) {
        char line[LIST_LINE_SIZE];
        char member[LIST_LINE_SIZE];
        int head = 0;
        while (dosGets(line, sizeof line, found)) {
            if (head < LIST_HEAD_LINES) {
                ++head;
                continue;
            }
            if (endsListing(line)) break;
            takeMemberName(line, member);
            if (member[0] && keepName(archive, member) != 0) break;
        }
    }
    if (found) dosClose(found);
}

// An Esc typed while the archiver lists: the stop prompt, at once.
int stopAsked()
{
    pollEscape();
    return RunState != RUN_OK;
}

// What the listing's status says, in the running list: a container that
// cannot be read (wholly or in part) is damage, as a nested archive that
// cannot be extracted is; a file that only carries a container's name gets
// one quiet line.
void reportListing(const char* archivePath, const char* chain, int status, const char* reason)
{
    if (status == 0 || status == DOS_LHA_STOPPED || status == -1) return;
    if (status == DOS_LHA_NO_ROOM) {
        conPrintf(MSG_NO_ROOM, archivePath);
        noteTempFailure("");
        return;
    }
    const char* shown = shownArchive(archivePath, chain);
    if (status == LHA_STATUS_NOT_A_CONTAINER) {
        conPrintf(MSG_NOT_A_CONTAINER, shown);
    } else {
        conPrintf(MSG_UNREADABLE, shown, reason);
        runFailures.extractFailures++;
    }
    showSearching();
}

}  // namespace

int memberHoldsContent(const char* member)
{
    ContentArchive* archive = contentArchive;
    if (!archive) return 0;
    if (!archive->asked) askForContent(archive);
    for (size_t at = 0; at < archive->used; at += strlen(archive->names + at) + 1)
        if (strcmp(archive->names + at, member) == 0) return 1;
    return 0;
}

void searchArchive(const char* archivePath, const char* chainText)
{
    pollEscape();
    if (RunState != RUN_OK) return;
    char chain[TEXT_SIZE];
    snprintf(chain, sizeof chain, "%s", chainText);

    static char reason[TEXT_SIZE];
    DosFile* listing = nullptr;
    int status = dosRunLhaListing(archivePath, &listing, reason, sizeof reason, stopAsked);
    reportListing(archivePath, chain, status, reason);
    WorkLevel level = {false, false, false};
    ContentArchive content = {archivePath, 0, nullptr, 0, 0};
    ContentArchive* outer = contentArchive;
    contentArchive = &content;
    // A listing cut short for lack of room would drop members silently.
    if (listing && RunState != RUN_TEMP_FAILED) searchListing(listing, archivePath, chain, &level);
    if (listing) dosClose(listing);
    contentArchive = outer;
    free(content.names);
    leaveLevel(&level);
}

// The containers among the files of a directory about to be checked are
// read ahead by the archiver: with --contains the time goes into reading
// their members, one container after another.
void askArchivesAhead(const char* const* names, int count)
{
    if (!searchOptions.optLzh || containsCount == 0 || count <= 0) return;
    char (*paths)[DOS_PATH_SIZE] = static_cast<char (*)[DOS_PATH_SIZE]>(malloc(size_t(count) * DOS_PATH_SIZE));
    const char** archives = static_cast<const char**>(malloc(size_t(count) * sizeof *archives));
    int asked = 0;
    // A program carries an archive only now and then: it is not read ahead.
    for (int i = 0; paths && archives && i < count; ++i)
        if (isArchiveFile(names[i]) && !isProgramName(names[i]) &&
            joinDosPath(paths[asked], DOS_PATH_SIZE, walkPosition.curDir, names[i])) {
            archives[asked] = paths[asked];
            ++asked;
        }
    const char* texts[2 * MAX_CONTENT_TEXTS];
    if (asked > 0) dosAskLhaAhead(archives, asked, texts, archiverTexts(texts), directories.tmpDir);
    free(paths);
    free(archives);
}

void releaseWorkLevels()
{
    // From the innermost out, each named from tmpDir: the TMP drive's current
    // directory is tmpDir or elsewhere, never inside them.
    for (; keptLevels > 0; keptLevels--) {
        char path[DOS_PATH_SIZE];
        bool named = joinDosPath(path, sizeof path, directories.tmpDir, WORK_DIR_NAME);
        for (int i = 1; named && i < keptLevels; i++) named = joinDosPath(path, sizeof path, path, WORK_DIR_NAME);
        if (!named || dosRmDir(path) != 0) {
            RunState = RUN_TEMP_FAILED;
            if (!runFailures.tempFailedDir[0] && named)
                snprintf(runFailures.tempFailedDir, sizeof runFailures.tempFailedDir, "%s", path);
        }
    }
}

void resetArchives()
{
    keptLevels = 0;
    nestingDepth = 0;
    contentArchive = nullptr;
}
