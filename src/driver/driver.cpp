// The program: the start-up reads the command line, the search run does the rest.
#include "driver/driver.h"

#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "platform/platform.h"

void zekMain(int argc, char** argv)
{
    // The Linux way of asking for the usage screen; it is an answer, not an error.
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        listRows = 20;
        showHelp();
        // --cat and --extract, on the row under the usage screen
        conPuts("\r\n");
        conPuts(MSG_HELP_MEMBERS);
        conSetCursor(CURSOR_NORMAL);
        dosExit(0);
    }
    if (argc >= 2 && isMemberCommand(argv[1])) runMemberCommand(argc, argv);
    startUp(argc, argv);
    runSearch();
}
