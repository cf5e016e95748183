// What the selection screen chose: the entry, how deep into its archives, and
// the directory it lies in.
#pragma once

#include "core/limits.h"
#include "core/result_store.h"

// The deepest component of an entry the selection can choose (chainLevel 1..5).
enum { MAX_CHAIN_LEVEL = 5 };

struct Selection {
    int chainLevel;                     // 1..MAX_CHAIN_LEVEL
    char selectedEntry[TEXT_SIZE];
    EntryOrigin selectedOrigin;         // that of selectedEntry
    char selectedDir[DOS_PATH_SIZE];
};
extern Selection selection;
