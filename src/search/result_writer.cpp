// Writing the result file: W appends every match under its directory line.
// The platform sends the lines out whole, each write beginning with the
// directory line in force; a write that fails ends the run, never silently.
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "core/directories.h"
#include "core/dos_paths.h"
#include "core/run_state.h"
#include "core/search_options.h"
#include "platform/platform.h"
#include "search/catalogue.h"
#include "search/search.h"

namespace {

DosLineFile* resultFile;           // open while W is on
char writtenPath[DOS_PATH_SIZE];   // the result file, for the message
int reported;
// The catalogue's size and time before this run, for its index.
DosStamp stampBefore;
int haveStampBefore;
unsigned long long walkStarted;   // before the walk read anything; 0 for R

void reportWriteFailure()
{
    if (!reported) conPrintf(MSG_RESULT_WRITE_FAILED, writtenPath);
    reported = 1;
    RunState = RUN_TEMP_FAILED;
}

}  // namespace

// A run that ended with the file open (abandoned, never closed) loses the
// lines not yet written out, as a killed one would; the index is left alone.
void resetResultWriter()
{
    dosDiscardLines(resultFile);
    resultFile = nullptr;
}

void openResultFile()
{
    reported = 0;
    if (!joinDosPath(writtenPath, sizeof writtenPath, directories.tmpDir, LIST_FILE_NAME)) {
        RunState = RUN_TEMP_FAILED;
        return;
    }
    haveStampBefore = dosFileStamp(writtenPath, &stampBefore) == 0;
    walkStarted = searchOptions.optRead ? 0 : dosClockNow();
    resultFile = dosOpenLines(writtenPath);
    if (!resultFile) RunState = RUN_TEMP_FAILED;
}

int closeResultFile()
{
    if (!resultFile) return 0;
    int failed = dosCloseLines(resultFile) != 0;
    resultFile = nullptr;
    if (failed) reportWriteFailure();
    // The index beside the catalogue follows what this run appended.
    updateCatalogueIndex(writtenPath, haveStampBefore ? &stampBefore : nullptr, walkStarted);
    return failed ? -1 : 0;
}

// A directory line (second character a colon) heads the lines that follow it.
void writeResultLine(const char* text)
{
    if (!resultFile) return;
    int isDirectory = text[0] && text[1] == ':';
    if (dosAppendLine(resultFile, text, isDirectory) != 0) reportWriteFailure();
}

void showTempFailure()
{
    conPuts(MSG_TEMP_FAILED_1);
    conPuts(MSG_TEMP_FAILED_2);
    if (runFailures.tempFailedDir[0]) {
        char host[DOS_PATH_SIZE];
        if (dosHostForm(runFailures.tempFailedDir, host, sizeof host) != 0) snprintf(host, sizeof host, "%s", runFailures.tempFailedDir);
        conPrintf(MSG_TEMP_FAILED_DIR, host);
    }
}
