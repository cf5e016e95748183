// The pieces of the catalogue reader that the scan and the index share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Starts one reading: no directory in force, the archive mask taken apart.
void beginCatalogueReading();

// One line as it stands in the file, without its '\n': its CRs are dropped, a
// NUL ends it, and it is fed to the directory state or tested and recorded.
// A line of more than TEXT_SIZE - 1 bytes is passed over.
void takeCatalogueLine(const char* raw, size_t length);

// Whether a raw line is one that takeCatalogueLine takes as a directory line
// (its second byte a ':', no CR in it but the last).
int isCatalogueDirectory(const char* raw, size_t length);

// Bytes that every line that can be recorded holds somewhere (ASCII letters
// in either case), or 0 when the search argument gives none.
size_t catalogueNeedle(char* needle, size_t size);

// Nothing is in force until the next directory line.
void forgetCatalogueDirectory();

// Receives the raw lines of a scan (without their '\n') and where each
// begins in the file; nullptr for a line longer than 64 KiB whose second
// byte is a ':' (nothing is in force after it).
typedef void (*LineSink)(const char* raw, size_t length, unsigned long long offset);

// The file from `from` on, read in large blocks, every line handed to `sink`
// in file order; a Ctrl-Z ends the file (1 is returned), a line longer than
// 64 KiB is passed over. `searching`: only the lines that hold the needle
// (and the directory lines in force for them) are handed over, and Esc is
// watched for.
int scanCatalogue(DosFile* file, unsigned long long from, LineSink sink, int searching);

// What a raw line is to the reader (nullptr: a line too long to read whose
// second byte is a ':'). For an entry line, `key` gets the name the test
// looks at (the first word of a line without '>', else the member behind the
// last '>'), without leading dots, upper-cased, its first KEY_BYTES bytes
// big-endian: every name a pattern can match starts with the pattern's fixed
// first bytes.
enum { LINE_NOTHING, LINE_DIRECTORY, LINE_LOSES_DIRECTORY, LINE_ENTRY, KEY_BYTES = 8 };
int classifyCatalogueLine(const char* raw, size_t length, uint64_t* key);

// The index beside the catalogue, when it is there and made for the file as
// it stands: the lines it names are read in file order. 0 when it cannot be
// used (the caller scans).
int searchCatalogueIndex(const char* datPath);

// After W appended to `datPath`: brings the index up to date, from the size
// it covered when the file still has the size and time it was made for
// (`before` is the file's stamp at the start of the run), else anew.
// `walkedSince`: when the walk that found the appended lines began
// (dosClockNow), 0 when they were not found by a walk (R).
void updateCatalogueIndex(const char* datPath, const DosStamp* before, unsigned long long walkedSince);
// When the walks that wrote every line of `datPath` began, as its index says
// while it is made for the file as it stands; 0 when not known.
unsigned long long catalogueWalkedSince(const char* datPath);
