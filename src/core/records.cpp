// The records every module shares, and their state at program start.
#include "core/records.h"

#include <cstring>

#include "core/directories.h"
#include "core/result_store.h"
#include "core/run_state.h"
#include "core/search_argument.h"
#include "core/search_options.h"
#include "core/selection.h"

int RunState;
RunFailures runFailures;
SearchOptions searchOptions;
SearchArgument searchArgument;
ResultStore resultStore;
Directories directories;
Selection selection;

void resetRecords()
{
    RunState = RUN_OK;
    runFailures = RunFailures{};
    searchOptions = SearchOptions{};
    searchArgument = SearchArgument{};
    // The texts of an earlier run stay allocated: the store never frees them.
    memset(&resultStore, 0, sizeof resultStore);
    directories = Directories{};
    selection = Selection{};
    selection.chainLevel = MAX_CHAIN_LEVEL;
}
