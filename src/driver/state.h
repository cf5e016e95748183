// The program-wide state: plain globals that every subsystem shares.
#pragma once

#include <cstdint>

#include "core/result_store.h"
#include "core/search_options.h"
#include "platform/platform.h"

// RunState: how the current unit of work ended.
enum { RUN_OK = 0, RUN_ABORTED = 1, RUN_EXTRACT_FAILED = 2, RUN_TEMP_FAILED = 3 };
extern int RunState;


// The search argument, taken apart: archive mask and pattern lists.
enum { ARCHIVE_MASK_SIZE = 16, PATTERN_LIST_SIZE = 256 };
extern char archiveMask[ARCHIVE_MASK_SIZE];
extern char nameList[PATTERN_LIST_SIZE];
extern char extList[PATTERN_LIST_SIZE];

// Result store. The byte budget holds 2000 entry texts and as many directory
// texts of the host's sizes, so the 2000 entries are the limit a search meets
// (the store's resultByteBudget starts at it).
const unsigned MAX_RESULT_BYTES = MAX_RESULTS * (TEXT_SIZE + DOS_PATH_SIZE);

// Text attributes.
enum {
    ATTR_NORMAL = 15,
    ATTR_NOTICE = 14,
    ATTR_VALUE = 11,
    ATTR_HIGHLIGHT_PC98 = 0x20B,
    ATTR_HIGHLIGHT_IBM = 0xB0,
    ATTR_PROMPT_PC98 = 0x20E,
    ATTR_PROMPT_IBM = 0xE0,
};

// Console.
extern int listRows;
extern int promptRow;

// Directories and names (full DOS paths, sized for the host).
extern char startDir[DOS_PATH_SIZE];
extern char tmpDir[DOS_PATH_SIZE];
extern char tmpDriveDir[DOS_PATH_SIZE];
extern char pathDriveDir[DOS_PATH_SIZE];
extern char curDir[DOS_PATH_SIZE];
extern char selectedDir[DOS_PATH_SIZE];
extern char foundName[DOS_PATH_SIZE];
extern int foundSpelling;             // how the host spells foundName (the walk sets it)
extern unsigned curDirSpellings;      // how the host spells the parts of curDir (the walk sets it)
extern char selectedEntry[TEXT_SIZE];
extern EntryOrigin selectedOrigin;    // that of selectedEntry

// Command line and environment.
enum { ENV_TEXT_SIZE = 4096 + 8 };
extern char savedLha[ENV_TEXT_SIZE];
extern char savedLharc[ENV_TEXT_SIZE];
extern char pathList[TEXT_SIZE];
extern char resultPath[DOS_PATH_SIZE];

// Nested archives that could not be extracted in this run: each got its
// message and the search went on; a run that ends without a selection
// screen then ends with RUN_EXTRACT_FAILED.
extern int extractFailures;
// The work directory that could not be created, entered or removed.
extern char tempFailedDir[DOS_PATH_SIZE];

// Selection and commands.
extern int chainLevel;            // 1..5
enum { TEMPLATE_COUNT = 26, TEMPLATE_MAX = 79 };
extern char* CommandTable[TEMPLATE_COUNT];

// Work directory name and the listing file.
#define WORK_DIR_NAME "$ZEK"
#define LIST_FILE_NAME "ZEK.DAT"
#define ARCHIVE_COPY_NAME "$zek.lzh"
#define PLACEHOLDER "ZEK-FILENAME"

// Puts every global back to its state at program start (the start-up does this
// first; tests rely on it between runs).
void resetState();
