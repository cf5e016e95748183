// The conventions every screen shares: console mode and list height, the PC-98
// editing-key remapping, the bar attributes, the screen header, the prompt
// window, blanking a prompt and the bell.
#include "console/console.h"
#include "core/search_options.h"
#include "platform/platform.h"

int listRows = 21;
int promptRow;

namespace {

int pc98Mode;   // the console runs in a PC-98 mode (initConsoleMode sets it)

enum { FIRST_KEY = 0x15, KEY_COUNT = 8, KEY_DEF_SIZE = 6 };

// What the PC-98 keys held before the remapping; slot i is key 0x15 + i.
unsigned char savedKeyDefs[KEY_COUNT][KEY_DEF_SIZE + 1];

// ROLL UP, ROLL DOWN, INS, DEL, up, left, right, down: KEY_EXTENDED_PC98 and the
// IBM scan code.
const unsigned char remapScanCodes[KEY_COUNT] = {SCAN_PAGE_UP, SCAN_PAGE_DOWN, SCAN_INSERT, SCAN_DELETE,
                                                 SCAN_UP,      SCAN_LEFT,      SCAN_RIGHT,  SCAN_DOWN};

int isPc98ModeNumber(int mode)
{
    return mode == 0x50 || mode == 0x51 || mode == 0x52 || mode == 0x54 || mode == 0x55 ||
           mode == 0x56;
}

}  // namespace

void resetConventions()
{
    listRows = 21;
    promptRow = 0;
    pc98Mode = 0;
}

void initConsoleMode()
{
    ConTextInfo info;
    conTextInfo(&info);
    listRows = info.winBottom - 4;
    if (!isPc98ModeNumber(info.mode)) {
        pc98Mode = 0;
        return;
    }
    pc98Mode = 1;
    for (int i = 0; i < KEY_COUNT; i++) {
        pc98GetKeyDef(FIRST_KEY + i, savedKeyDefs[i]);
        const unsigned char def[KEY_DEF_SIZE] = {KEY_EXTENDED_PC98, remapScanCodes[i], 0, 0, 0, 0};
        pc98SetKeyDef(FIRST_KEY + i, def);
    }
}

int followScreenHeight(int lowestRow)
{
    ConTextInfo info;
    conTextInfo(&info);
    if (info.screenHeight == listRows + 4 || info.screenHeight < lowestRow) return 0;
    listRows = info.screenHeight - 4;
    return 1;
}

void restoreKeyDefs()
{
    if (!pc98Mode) return;
    for (int i = 0; i < KEY_COUNT; i++) pc98SetKeyDef(FIRST_KEY + i, savedKeyDefs[i]);
}

int isExtendedKey(int key) { return key == KEY_EXTENDED || key == KEY_EXTENDED_PC98; }

void setHighlightAttr() { conSetAttr(pc98Mode ? ATTR_HIGHLIGHT_PC98 : ATTR_HIGHLIGHT_IBM); }

void setPromptAttr() { conSetAttr(pc98Mode ? ATTR_PROMPT_PC98 : ATTR_PROMPT_IBM); }

void drawHeader()
{
    drawTitle();
    drawRule(RULE_WIDTH);
    conPuts("\r\n\r\n");
    drawRule(RULE_WIDTH);
    conPuts("\r\n");
}

void openPromptLine()
{
    conWindow(1, 1, SCREEN_WIDTH, 2);
    conClearWindow();
}

void eraseBack(int count)
{
    conGotoXY(conWhereX() - count, conWhereY());
    for (int i = 0; i < count; i++) conPuts(" ");
    conGotoXY(conWhereX() - count, conWhereY());
}

void ringBell()
{
    if (searchOptions.optBeep) conBell();
}
