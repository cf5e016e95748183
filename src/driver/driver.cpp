// STUB: replaced by the real implementation.
#include "driver/driver.h"
#include "platform/platform.h"

void zekMain(int, char**)
{
    conWindow(1, 1, 80, 25);
    conClearWindow();
    conPuts("ZEK\r\n");
    conGetKey();
    dosExit(0);
}
