// The search engine: the search argument and name matching, the walk, match recording and
// the result store, archives, the saved result file.
#pragma once

#include <cstdint>

#include "core/content_match.h"
#include "core/sjis.h"
#include "platform/platform.h"

// The work directory's name in TMP, the result file's name, and the copy of an
// archive whose path is too long for the archiver.
#define WORK_DIR_NAME "$ZEK"
#define LIST_FILE_NAME "ZEK.DAT"
#define ARCHIVE_COPY_NAME "$zek.lzh"

// The walk's enumerations: files, and subdirectories, hidden and system ones included.
enum {
    WALK_FILE_ATTRS = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM,
    WALK_DIR_ATTRS = WALK_FILE_ATTRS | DOS_ATTR_DIRECTORY,
};

// The archiver's switches: for a member extracted for a command, and for one
// extracted to be searched inside. A longer archive path
// than ARCHIVE_PATH_LIMIT bytes is handed to it as a copy in the work directory.
#define LHA_EXTRACT_SWITCHES "-a0"
#define LHA_NESTED_SWITCHES "-a0n2"
enum { ARCHIVE_PATH_LIMIT = 40 };

// The search argument and name matching
int matchPattern(const char* pattern, const char* name);
void parseSearchSpec(const char* argument);
int matchesSpec(const char* name);
// Whether matchesSpec takes every name that is not empty ("*.*").
int matchesEveryName();
// The lists taken apart by parseSearchSpec for matchesSpec, the placeholder
// in front of each left out. A pattern, cut to the 8 or 3 bytes compared, is
// the bytes that a zero-filled part must hold under its mask (those before
// any '*' that are not '?', and the zeros behind a pattern without '*'), and
// the last '?' before any '*', where the part needs a byte (-1: none).
// extWantsBare: the extension list ends in '.', names without one match.
enum { PATTERN_MAX = 128 };   // half of a pattern list's bytes
struct PartPattern {
    uint64_t bytes, mask;
    int needs;
};
// The compiled lists as the catalogue reads them, for its needle and its index
// ranges; only parseSearchSpec writes them.
struct CompiledPatterns {
    const PartPattern* names;
    int nameCount;
    const PartPattern* exts;
    int extCount;
    bool extWantsBare;
};
CompiledPatterns compiledPatterns();

// What the search argument, the result store, the result file, the walk, the
// archive search and the result-file reader keep between calls, back to a
// fresh start (resetState calls them).
void resetSearchArgument();
void resetResultStore();   // leaves resultByteBudget alone
void resetResultWriter();
void resetWalk();
void resetArchives();
void resetResultFileReader();
void resetCatalogueIndex();

// Walk and match recording
void walkDirectory();
// A container named as the search path: the walk of its directory looks at
// that one file only and enters no subdirectory; "" undoes it.
void walkOnlyFile(const char* name);
void checkFile(const char* name);
void recordMatch(const char* name, const char* chainText, const char* innerName);
// recordMatch for a match whose name the caller has just tested with matchesSpec.
void recordTestedMatch(const char* chainText, const char* innerName);
// recordTestedMatch for a plain file whose name (walkPosition.foundName,
// `length` bytes) the caller has tested, in pipe mode without W or a content
// search (`printable`: the reader checked those once): printed at once when
// the pipe console can, else recorded the whole way. `plain`: the name is
// one isPlainFileName takes.
void recordTestedFile(size_t length, int printable, int plain);
// Whether texts are searched for in the files found.
int searchesContent();
int storeIsFull();
// The bytes the result store's texts may take (MAX_RESULT_BYTES; a variable so
// that the original machine's 32000 can still be tried; never reset).
extern unsigned resultByteBudget;

// Archives
// Reads ZEK_ARCHIVES: the extensions of the files searched inside.
void loadArchiveKinds();
int isArchiveFile(const char* name);       // a disk file's name, any case
int isArchiveMember(const char* member);   // a member's name, any case
// A program (.EXE, .COM: its last extension, any case) is searched inside only
// when carriesArchiveFile says so: a short read of its two ends.
int isProgramName(const char* name);
int carriesArchiveFile(const char* path);
void searchArchive(const char* archivePath, const char* chainText);
// With --contains: the containers among `names` (files of the current
// directory the walk checks next) are read ahead (dosAskLhaAhead).
void askArchivesAhead(const char* const* names, int count);
// Removes the work directories that searchArchive keeps for the next archive
// of a disk directory; the walk calls it once that directory's files are done.
void releaseWorkLevels();
// A name that stands for one file in one directory: not empty, not "." or
// "..", without ':', '\\', '/' or a control byte. Member names and the
// components of entries must be such names before they become paths.
int isBaseName(const char* name);
int isBaseName(const char* name, size_t length);
// A member stored in a folder of its container is named by its path there,
// the folders and its name joined by '\\' (GAME2\\README.TXT): a member
// path is base names so joined; the base name is its last part, the name
// the name test looks at and the file its extraction writes.
int isMemberPath(const char* name);
int isMemberPath(const char* name, size_t length);
const char* memberBaseName(const char* member);
// A disk file's name, which always follows its directory: as a base name,
// but ':' is allowed.
int isFileName(const char* name, size_t length);
// A file name of printable ASCII without ':' (so the same bytes on any host):
// what most names are.
int isPlainFileName(const char* name, size_t length);
// The members of a catalogue entry, as its reader takes them apart: every
// component of `chainText` (">NAME" pieces, blanks around them dropped) and
// `innerName` are member paths. With a first word that is a file name
// (isFileName), the entry stays in its directory.
int chainStaysInPlace(const char* chainText, const char* innerName);
// A byte-for-byte copy of an archive (`from` the very file found, with
// `found`); 0, or -1 (COPY_NO_ROOM when the copy could not be written: the
// work area is full) with no partial copy left.
enum { COPY_NO_ROOM = -2 };
int copyArchive(const char* from, const char* to, const DosFound* found = nullptr);
// Extracts `member` of the archive `archivePath` (a full DOS path, its name
// as the disk gave it) into the current (work) directory with `switches`:
// the archiver gets the drive-relative name when the archive lies on another
// drive than the work area (the caller has made its directory current on its
// drive), a copy in the work directory when `countedLength` exceeds
// ARCHIVE_PATH_LIMIT, else the path; with `found`, the very file the walk
// found. Returns the archiver's status; DOS_LHA_NO_ROOM when the copy did not
// fit, -1 when nothing ran.
int extractFromArchive(const char* switches, const char* archivePath, size_t countedLength, const char* member,
                       const DosFound* found = nullptr);

// A CD image's descriptor (a cue sheet, CCD or MDS) comes out of its archive
// with the track file it names, which the archiver writes beside it. The
// plain files of the current directory are noted before such a member is
// extracted, those the extraction added (the member aside) after it, and
// deleted with the member. Nothing is noted for any other member.
struct Companions {
    char* names;   // each name ends in a zero byte; null when none are noted
    size_t used;
    int complete;  // every file before the extraction was noted
};
void companionsBefore(Companions* c, const char* member);
void companionsAfter(Companions* c, const char* member);
// True when every file the extraction added is gone again.
bool deleteCompanions(Companions* c);

// Content search (--contains): only files and members whose bytes hold every
// text, in its CP932 or its UTF-8 form, ASCII case ignored, are recorded.
enum { CONTAINS_EMPTY = -1, CONTAINS_TOO_LONG = -2, CONTAINS_TOO_MANY = -3 };
extern char containsText[MAX_CONTENT_TEXTS][CONTENT_TEXT_MAX + 1];   // CP932, as given
extern char containsUtf8[MAX_CONTENT_TEXTS][CONTENT_FORM_SIZE];
extern int containsCount;
int addContainsText(const char* text);   // 0, or CONTAINS_*
void resetContentSearch();
int fileHoldsContent(const char* name);   // in the current directory
// The files `names` of the current directory, as the enumeration gave them,
// tested at once (holds[i] DOS_CONTENT_*); the answer of the next file the
// walk checks given before it is (-1 or UNKNOWN: read when it matches).
void filesHoldContent(const char* const* names, const int* spellings, int count, unsigned char* holds);
void presetFileContent(int holds);
// Whether the match recordMatch is about to record holds the texts: the disk
// file, or a member of the archive being searched.
int holdsContent(const char* chainText, const char* innerName);
int memberHoldsContent(const char* member);

// Result file: opened for appending in tmpDir with W (RUN_TEMP_FAILED when it
// cannot be); a write that fails is reported and sets RUN_TEMP_FAILED.
void openResultFile();
int closeResultFile();   // -1 when a write failed (reported)
void writeResultLine(const char* text);
// Shows the work-area failure of a run that ends with RUN_TEMP_FAILED.
void showTempFailure();
void searchResultFile();
