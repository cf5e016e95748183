// The program's reset: the shared records and every module's own state back to
// their state at program start.
#include "command/command.h"
#include "console/console.h"
#include "core/records.h"
#include "driver/driver.h"
#include "search/search.h"
#include "select/select.h"

void resetState()
{
    resetRecords();
    // What the modules keep to themselves, so a run that ended early leaves
    // nothing behind for the next one.
    resetConventions();
    resetCommandTable();
    resetRunCommand();
    resetMemberDelivery();
    resetSearchArgument();
    resetResultStore();
    resetResultWriter();
    resetWalk();
    resetArchives();
    resetContentSearch();
    resetResultFileReader();
    resetCatalogueIndex();
    resetStartup();
    resetListFilter();
}
