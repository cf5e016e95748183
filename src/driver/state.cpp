/*
 * Defines the globals that the program shares and clears them for a new run. resetState writes the
 * plain globals itself, then calls the modules' own resets for the state they hold. startUp runs
 * it before filling savedLha, savedLharc, startDir and pathList, because a later call would wipe
 * them.
 */
#include "driver/state.h"

#include <cstring>

#include "command/command.h"
#include "console/console.h"
#include "driver/driver.h"
#include "search/search.h"
#include "select/select.h"

// Doubles as the exit code: endRun hands it to dosExit.
int RunState;
SearchOptions searchOptions;
char archiveMask[ARCHIVE_MASK_SIZE];
char nameList[PATTERN_LIST_SIZE];
char extList[PATTERN_LIST_SIZE];
ResultStore resultStore;
// The same 21 stands in resetState, so change both together.
int listRows = 21;
int promptRow;
char startDir[DOS_PATH_SIZE];
char tmpDir[DOS_PATH_SIZE];
char tmpDriveDir[DOS_PATH_SIZE];
char pathDriveDir[DOS_PATH_SIZE];
char curDir[DOS_PATH_SIZE];
char selectedDir[DOS_PATH_SIZE];
char foundName[DOS_PATH_SIZE];
int foundSpelling;
unsigned curDirSpellings;
char selectedEntry[TEXT_SIZE];
EntryOrigin selectedOrigin;
char savedLha[ENV_TEXT_SIZE];
char savedLharc[ENV_TEXT_SIZE];
char pathList[TEXT_SIZE];
char resultPath[DOS_PATH_SIZE];
int extractFailures;
char tempFailedDir[DOS_PATH_SIZE];
int chainLevel = MAX_CHAIN_LEVEL;
char* CommandTable[TEMPLATE_COUNT];

void resetState()
{
    RunState = RUN_OK;
    searchOptions = SearchOptions{};
    // A zero first byte is enough for texts read up to their terminator; the old bytes behind it
    // stay in the buffer.
    archiveMask[0] = nameList[0] = extList[0] = '\0';
    selectedOrigin = EntryOrigin{};
    foundSpelling = DOS_SPELLED_CONVERTED;
    curDirSpellings = 0;
    listRows = 21;
    promptRow = 0;
    startDir[0] = tmpDir[0] = tmpDriveDir[0] = pathDriveDir[0] = '\0';
    curDir[0] = selectedDir[0] = foundName[0] = selectedEntry[0] = '\0';
    savedLha[0] = savedLharc[0] = pathList[0] = resultPath[0] = '\0';
    extractFailures = 0;
    tempFailedDir[0] = '\0';
    chainLevel = MAX_CHAIN_LEVEL;
    // What the modules keep to themselves, so a run that ended early leaves
    // nothing behind for the next one.
    resetSearchArgument();
    resetResultStore();
    resetResultWriter();
    resetWalk();
    resetArchives();
    resetResultFileReader();
    resetExtract();
    resetCommandTable();
    resetConventions();
    resetStartup();
}
