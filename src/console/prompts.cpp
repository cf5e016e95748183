// The one-key prompts, the searching indicator and the Esc watch of long work.
#include "console/console.h"
#include "console/messages.h"
#include "core/run_state.h"
#include "platform/platform.h"

namespace {

enum { BAR_WIDTH = 24 };

// The bar, the bell, no type-ahead, one key.
int readPromptKey(const char* bar)
{
    setPromptAttr();
    conPuts(bar);
    conSetAttr(ATTR_NORMAL);
    ringBell();
    dosFlushKeys();
    return conGetKey();
}

}  // namespace

void askContinue()
{
    if (readPromptKey(MSG_ASK_CONTINUE) == KEY_ESC) RunState = RUN_ABORTED;
    eraseBack(BAR_WIDTH);
}

void askQuitOrChange()
{
    if (readPromptKey(MSG_ASK_QUIT_OR_CHANGE) == KEY_ESC) RunState = RUN_ABORTED;
    eraseBack(BAR_WIDTH);
}

// Only Enter quits; Esc counts among the other keys and cancels.
int confirmQuit()
{
    openPromptLine();
    conPuts(MSG_CONFIRM_QUIT);
    int key = readPromptKey(MSG_CONFIRM_QUIT_BAR);
    if (key == KEY_ENTER) RunState = RUN_ABORTED;
    return key;
}

// The caller rings, discards type-ahead and reads the key itself.
void waitAnyKey()
{
    setPromptAttr();
    conPuts(MSG_PRESS_ANY_KEY);
    conSetAttr(ATTR_NORMAL);
}

// A screen text: in pipe mode standard error carries messages only.
void showSearching()
{
    if (!conIsPipe()) conPuts(MSG_SEARCHING);
}

void pollEscape()
{
    while (dosKeyReady())
        if (conGetKey() == KEY_ESC) askContinue();
}
