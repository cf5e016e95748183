// The directories and names a run keeps (full DOS paths): where it started and
// what it must give back, its work area, and where the walk stands.
#pragma once

#include "core/limits.h"

struct Directories {
    char startDir[DOS_PATH_SIZE];       // the current directory at start
    char tmpDriveDir[DOS_PATH_SIZE];    // ... of TMP's drive at start
    char pathDriveDir[DOS_PATH_SIZE];   // ... of the searched drive at start
    char tmpDir[DOS_PATH_SIZE];         // the work directory, TMP\$ZEK
    char resultPath[DOS_PATH_SIZE];     // the result file (ZEK.DAT)
    char curDir[DOS_PATH_SIZE];         // the directory the walk stands in
    unsigned curDirSpellings;           // how the host spells its parts (the walk sets it)
    char foundName[DOS_PATH_SIZE];      // the file the walk found there
    int foundSpelling;                  // how the host spells foundName (DOS_SPELLED_*)
};
extern Directories directories;
