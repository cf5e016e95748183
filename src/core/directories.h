// The directories a run keeps (full DOS paths), fixed once it has started:
// where it started and what it must give back, its work area, its result
// file. Where the walk stands is WalkPosition (walk_position.h).
#pragma once

#include "core/limits.h"

struct Directories {
    char startDir[DOS_PATH_SIZE];       // the current directory at start
    char tmpDriveDir[DOS_PATH_SIZE];    // ... of TMP's drive at start
    char pathDriveDir[DOS_PATH_SIZE];   // ... of the searched drive at start
    char tmpDir[DOS_PATH_SIZE];         // the work directory, TMP\$ZEK
    char resultPath[DOS_PATH_SIZE];     // the result file (ZEK.DAT)
};
extern Directories directories;
