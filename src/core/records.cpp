// The records every module shares, and their state at program start.
#include "core/records.h"

#include "core/directories.h"
#include "core/result_store.h"
#include "core/run_state.h"
#include "core/search_argument.h"
#include "core/search_options.h"
#include "core/selection.h"
#include "core/walk_position.h"

int RunState;
RunFailures runFailures;
SearchOptions searchOptions;
SearchArgument searchArgument;
ResultStore resultStore;
Directories directories;
WalkPosition walkPosition;
Selection selection;

void resetRecords()
{
    RunState = RUN_OK;
    runFailures = RunFailures{};
    searchOptions = SearchOptions{};
    searchArgument = SearchArgument{};
    // resultStore: its texts are the store's, which frees them and clears it (resetResultStore).
    directories = Directories{};
    walkPosition = WalkPosition{};
    selection = Selection{};
    selection.chainLevel = MAX_CHAIN_LEVEL;
}
