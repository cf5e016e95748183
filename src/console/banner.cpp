// The title banner, the rule line and the two screens that end the program:
// the usage screen and the explanation of TMP.
#include "console/console.h"
#include "console/messages.h"
#include "platform/platform.h"

void drawTitle()
{
    conWindow(1, 1, SCREEN_WIDTH, listRows + 4);
    conClearWindow();
    conPuts(MSG_TITLE);
}

void drawRule(int count)
{
    for (int i = 0; i < count; i++) conPuts(MSG_RULE_CHAR);
}

void showHelp()
{
    drawTitle();
    for (int i = 0; MSG_HELP_LINES[i]; i++) conPuts(MSG_HELP_LINES[i]);
}

void explainTmp()
{
    const char* tmp = dosGetEnv("TMP");
    if (tmp)
        conPrintf(MSG_TMP_IS, tmp);
    else
        conPuts(MSG_TMP_UNSET);
    for (int i = 0; MSG_TMP_LINES[i]; i++) conPuts(MSG_TMP_LINES[i]);
    conSetCursor(CURSOR_NORMAL);
    dosExit(1);
}
