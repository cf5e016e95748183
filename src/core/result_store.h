// The result store's tables: every match of the search, kept for the
// selection list and its commands.
#pragma once

#include <cstdint>

#include "core/limits.h"

enum { MAX_RESULTS = 2000 };
// The byte budget holds 2000 entry texts and as many directory texts of the
// host's sizes, so the 2000 entries are the limit a search meets (the store's
// resultByteBudget starts at it).
const unsigned MAX_RESULT_BYTES = MAX_RESULTS * (TEXT_SIZE + DOS_PATH_SIZE);

// Beside each stored entry: how its first component names the host entry the
// walk found, so that a command reaches that very file. A nameLength of 0 (an
// entry from the result file) says nothing: the name is the component without
// its filling blanks, spelled as the host has it.
struct EntryOrigin {
    uint16_t nameLength;   // of the disk file's name, a trailing blank included
    uint8_t spelling;      // DOS_SPELLED_*
    uint32_t dirSpellings; // of the directory's parts, as dosCurDirSpellings gives them
};

struct ResultStore {
    char* entryText[MAX_RESULTS];
    char* entryDir[MAX_RESULTS];
    EntryOrigin entryOrigin[MAX_RESULTS];
    unsigned entryCount;   // 16 bits wide on the original machine; see recordMatch
    int haveResults;
    unsigned limitCount;
};
extern ResultStore resultStore;
