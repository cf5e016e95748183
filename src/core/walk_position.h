// Where the walk stands: the directory being scanned and the file found in it.
// The walk writes it (and, in result-file mode, the catalogue's reader); the
// recording of a match reads it.
#pragma once

#include "core/limits.h"

struct WalkPosition {
    char curDir[DOS_PATH_SIZE];         // the directory the walk stands in
    unsigned curDirSpellings;           // how the host spells its parts (the walk sets it)
    char foundName[DOS_PATH_SIZE];      // the file the walk found there
    int foundSpelling;                  // how the host spells foundName (DOS_SPELLED_*)
};
extern WalkPosition walkPosition;
