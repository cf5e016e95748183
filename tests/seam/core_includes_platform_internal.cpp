// Compiled with the core's include path only: the platform's own headers are
// out of its reach, platform.h and the core's folders are not.
#include "platform/platform.h"
#include "core/directories.h"
#include "driver/driver.h"
#include "platform/files/files.h"
