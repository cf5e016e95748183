// The command runner: templates, the line editor, running and extracting.
#pragma once

#include <cstddef>

#include "core/limits.h"

// The command templates, one per letter A..Z; each at most TEMPLATE_MAX bytes.
enum { TEMPLATE_COUNT = 26, TEMPLATE_MAX = 79 };
extern char* CommandTable[TEMPLATE_COUNT];
// Where a template takes the chosen file's name.
#define PLACEHOLDER "ZEK-FILENAME"
void resetCommandTable();   // frees the templates: none loaded (resetState calls it)

// LHA and LHARC as the environment had them at start: a command runs with
// them, the archiver of the search without.
enum { ENV_TEXT_SIZE = 4096 + 8 };
extern char savedLha[ENV_TEXT_SIZE];
extern char savedLharc[ENV_TEXT_SIZE];
void resetRunCommand();     // nothing saved (resetState calls it)

void loadCommandTable();
// Loads the templates the first time something needs them: ZEK.CFG is looked
// for only then.
void ensureCommandTable();

void showEditPrompt();
int editLine(char* editBuffer, int cursorAtStart);
// editLine a key at a time, for a caller that acts on the text as it changes:
// startLineEdit draws the text at the cursor, editLineKey takes one key (and
// the scan code behind a two-byte key) and tells whether editing goes on.
enum { EDIT_GOING, EDIT_CONFIRMED, EDIT_CANCELLED };
void startLineEdit(char* editBuffer, int cursorAtStart);
int editLineKey(char* editBuffer, int key);
// Back to the editor's cursor position, after the caller drew elsewhere in
// the same window.
void placeEditCursor();

void runCommand(const char* command);
void executeInDir(const char* line);
// The chosen file as the walk found it, filled into `found`, for the platform
// calls that name it; nullptr for an entry read back from a catalogue, which
// says nothing of its spelling.
struct DosFound;
const DosFound* chosenAsFound(DosFound* found);
// The length of the disk file's name in the first component of the chosen
// entry (`length` bytes up to its '>'): as the search found it, a trailing
// blank included, or without the filling blanks when that is not known.
size_t fileNameLength(const char* component, size_t length);

// The current directories of a few drives (and the current drive), as they
// were before a command or an extraction went elsewhere.
enum { MAX_SAVED_DIRS = 3 };
struct SavedDirectories {
    int drive;   // to be made current again; 0: left as it is
    int count;
    char dirs[MAX_SAVED_DIRS][DOS_PATH_SIZE];
};
// A new record; with `withDrive` the current drive is made current again too.
void startSaving(SavedDirectories* saved, bool withDrive);
// Remembers the current directory of `drive` (0: the current drive); false
// when it cannot be read.
bool saveDirectory(SavedDirectories* saved, int drive);
// Back to each remembered directory, the last remembered first, then to the
// drive.
void restoreDirectories(const SavedDirectories* saved);

void extractForCommand(const char* line);
// --cat and --extract: the chosen file, extracted as for a command, is handed
// out instead of a command run on it, to standard output or into the
// directory dosCopyTarget named. `status` tells how it went.
enum { DELIVER_NONE, DELIVER_OUTPUT, DELIVER_INTO_DIR };
enum { DELIVERY_NOT_REACHED = -1, DELIVERY_EXTRACT_FAILED = -2 };   // else a DOS_COPY_ code
struct MemberDelivery {
    int mode;
    int status;
};
extern MemberDelivery memberDelivery;
// Hands out the chosen file: the last component of the entry in selectedDir.
void deliverChosen();
void resetMemberDelivery();   // nothing to hand out (resetState calls it)
// Where the extraction of an entry's chain stands: the entry, the one reading
// position every level shares (each level takes the next component), and the
// chain level whose member the current extractNested call extracts.
struct ChainCursor {
    char chain[TEXT_SIZE];
    const char* pos;
    int level;
};
void extractNested(const char* line, const char* archiveName, ChainCursor* cursor);
void showWorkDir();

void drawTemplateScreen();
void editTemplates();
