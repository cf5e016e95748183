// How the current unit of work ends, and what went wrong on the way without
// ending it.
#pragma once

#include "core/limits.h"

// RunState: how the current unit of work ended.
enum { RUN_OK = 0, RUN_ABORTED = 1, RUN_EXTRACT_FAILED = 2, RUN_TEMP_FAILED = 3 };
extern int RunState;

struct RunFailures {
    // Nested archives that could not be extracted in this run: each got its
    // message and the search went on; a run that ends without a selection
    // screen then ends with RUN_EXTRACT_FAILED.
    int extractFailures;
    // The work directory that could not be created, entered or removed.
    char tempFailedDir[DOS_PATH_SIZE];
};
extern RunFailures runFailures;
