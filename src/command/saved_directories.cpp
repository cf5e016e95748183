// Coming back: a command and an extraction change drives and directories,
// and leave every one of them as they found it.
#include "command/command.h"

#include "platform/platform.h"

void startSaving(SavedDirectories* saved, bool withDrive)
{
    saved->drive = withDrive ? dosGetDrive() : 0;
    saved->count = 0;
}

bool saveDirectory(SavedDirectories* saved, int drive)
{
    if (saved->count >= MAX_SAVED_DIRS) return false;
    char* dir = saved->dirs[saved->count];
    if (dosGetCurDir(drive, dir, DOS_PATH_SIZE) != 0) return false;
    saved->count++;
    return true;
}

void restoreDirectories(const SavedDirectories* saved)
{
    for (int k = saved->count - 1; k >= 0; k--) dosChDir(saved->dirs[k]);
    if (saved->drive) dosSetDrive(saved->drive);
}
