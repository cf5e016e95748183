// The one seam between the program and its host. Everything above src/platform
// includes only this header: DOS-style paths, CP932 texts, drive letters, DOS
// exit codes. Every function here is implemented once per backend.
#pragma once

#include <cstddef>

#include "core/limits.h"

// ---------------------------------------------------------------- console

// Keys as conGetKey delivers them: control keys as their byte; a key without a
// character as KEY_EXTENDED and then its scan code (KEY_EXTENDED_PC98 and the
// scan code from a PC-98 editing key after initConsoleMode's remapping).
enum {
    KEY_EXTENDED = 0,
    KEY_EXTENDED_PC98 = 1,
    KEY_CTRL_B = 2,
    KEY_CTRL_C = 3,
    KEY_BACKSPACE = 8,
    KEY_CTRL_L = 12,
    KEY_ENTER = 13,
    KEY_ESC = 27,
    KEY_FIRST_PRINTABLE = 32,
};
// Scan codes of the function and editing keys (IBM names; ROLL UP and ROLL
// DOWN on a PC-98).
enum {
    SCAN_F1 = 59, SCAN_F2, SCAN_F3, SCAN_F4, SCAN_F5, SCAN_F6, SCAN_F7, SCAN_F8, SCAN_F9, SCAN_F10,
    SCAN_HOME = 71,
    SCAN_UP = 72,
    SCAN_PAGE_UP = 73,
    SCAN_LEFT = 75,
    SCAN_RIGHT = 77,
    SCAN_END = 79,
    SCAN_DOWN = 80,
    SCAN_PAGE_DOWN = 81,
    SCAN_INSERT = 82,
    SCAN_DELETE = 83,
};
// Shapes for conSetCursor.
enum { CURSOR_HIDDEN = 0, CURSOR_BLOCK = 1, CURSOR_NORMAL = 2, CURSOR_HALF = 3 };

// An attribute: the foreground colour in the low four bits, the background in
// the next three; on a PC-98 console ATTR_REVERSE_PC98 shows the cell reversed.
enum { ATTR_FOREGROUND = 0x0F, ATTR_BACKGROUND = 0x70, ATTR_BACKGROUND_SHIFT = 4, ATTR_REVERSE_PC98 = 0x200 };

struct ConTextInfo {
    int winLeft, winTop, winRight, winBottom;  // active window, screen coordinates
    int attribute;                             // current attribute
    int curX, curY;                            // cursor, relative to the window
    int screenWidth, screenHeight;
    int mode;                                  // 3 on an IBM console; 0x50.. on a PC-98
};

void conWindow(int left, int top, int right, int bottom);
void conClearWindow();
void conClearEol();
void conGotoXY(int x, int y);
int conWhereX();
int conWhereY();
void conSetAttr(int attr);
void conPuts(const char* text);
void conPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int conGetKey();                 // waits; a key without a character gives 0, then its scan code
void conBell();                  // the bell (conPuts draws a byte 7 as a glyph: it may come from a name)
// While a key is awaited, a change of the screen's size calls `repaint`
// (nullptr: nothing) once the screen has its new size, then shows the screen.
void conSetResizeHandler(void (*repaint)());
void conSetCursor(int shape);    // CURSOR_*
void conTextInfo(ConTextInfo* info);
int dosKeyReady();
void dosFlushKeys();
void pc98GetKeyDef(int key, unsigned char def[6]);
void pc98SetKeyDef(int key, const unsigned char def[6]);

// ---------------------------------------------------------- DOS services
// Drives are numbered from 1 (A). Paths are CP932 DOS paths; '/' is taken as '\'.
// Functions returning int give 0 on success and -1 on failure.

// How the walk found an entry: `name` in the directory `dir` (a full DOS
// path), the host spellings of the directory's parts (bit k for part k, as
// dosCurDirSpellings gives them) and of the name (DOS_SPELLED_*). A call
// given one resolves its path through that very directory, and the name to
// that very entry, never a twin spelled the other way; given none (nullptr),
// as any other path. An empty name stands for the directory alone.
struct DosFound {
    char dir[DOS_PATH_SIZE];
    char name[DOS_PATH_SIZE];
    unsigned dirSpellings;
    int spelling;
};

int dosGetDrive();                                        // current drive, 1 = A
int dosSetDrive(int drive);
int dosGetCurDir(int drive, char* path, size_t size);     // "X:\..." ; drive 0 = current
// Changes the named (or current) drive's directory only.
int dosChDir(const char* path, const DosFound* found = nullptr);
int dosMkDir(const char* path);
int dosRmDir(const char* path);
int dosDeleteFile(const char* path);
// 1 when the directory `path` holds nothing but, at most, the entry `except`
// (an ASCII name, exact); 0 when it holds more or cannot be read.
int dosDirHoldsOnly(const char* path, const char* except);
// The host path a DOS path stands for, in CP932, for messages that must name
// the directory as the user finds it on the host.
int dosHostForm(const char* path, char* out, size_t size);

// Splits a path into "X:", "\DIR\", "NAME", ".EXT" (each may be empty). Every
// buffer must hold DOS_PATH_SIZE bytes; names are kept whole.
void dosSplitPath(const char* path, char* drive, char* dir, char* name, char* ext);

// Hands the file `path` out: its bytes on standard output, or with
// `intoTarget` a copy of it under its host name in the directory that
// dosCopyTarget named, which never replaces an entry there and is complete
// when it appears. DOS_COPY_OK or the failure.
enum { DOS_COPY_OK = 0, DOS_COPY_NO_SOURCE, DOS_COPY_NO_TARGET, DOS_COPY_EXISTS, DOS_COPY_WRITE_FAILED, DOS_COPY_OUTPUT_GONE };
int dosCopyOut(const char* path, int intoTarget);
// The host directory (as the command line named it, relative to the current
// directory) that copies go into from now on, wherever the program goes
// meanwhile; null: none. -1 when it names no directory.
int dosCopyTarget(const char* hostDir);
// A host directory named on the command line (absolute, or relative to the
// current directory) as the DOS path of the drive that maps it, in the host's
// spelling. -1 when it names no directory or lies on no drive.
int dosHostDirPath(const char* hostPath, char* path, size_t size);
// The same for a directory or a regular file (a container named as the path).
int dosHostEntryPath(const char* hostPath, char* path, size_t size);

// Directory enumeration. The last part of `pattern` is the mask ("*.LZH"); the
// rest, if any, the directory (relative to the drive's current directory).
enum {
    DOS_ATTR_READONLY = 0x01,   // asked for in the mask: the bit is reported (costs a check)
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};
// How the host spells a delivered name: as the name converts to the host
// charset (every ASCII name), or as the name's own CP932 bytes (a raw
// Shift-JIS name, which may have a converted twin beside it).
enum { DOS_SPELLED_CONVERTED = 0, DOS_SPELLED_RAW = 1 };
struct DosFind {
    char name[DOS_PATH_SIZE];
    int attrib;
    int spelling;               // DOS_SPELLED_*
    int passed;                 // files a file test left out just before this entry (or, at the end, behind the last)
    void* state;                // owned by the platform; released by dosFindClose
};
int dosFindFirst(const char* pattern, int attrMask, DosFind* find);
// One enumeration for both passes of a walk: in the directory's order, what
// dosFindFirst(pattern, fileAttrs) gives that is no directory, and the
// directories that dosFindFirst("*.*" in the same directory, dirAttrs) gives.
// With `fileTest`, only the files whose name it takes (non-zero) are given;
// `passed` tells how many were left out in front of each entry given, and
// after the last one (dosFindNext failing) how many were left behind it.
int dosFindFirstSplit(const char* pattern, int fileAttrs, int dirAttrs, int (*fileTest)(const char* name),
                      DosFind* find);
int dosFindNext(DosFind* find);
void dosFindClose(DosFind* find);

// Changes into the subdirectory `name` of the current directory, the host
// entry of `spelling` that the enumeration delivered (never its twin spelled
// the other way). From then on, DOS paths on the drive that run through that
// directory resolve to its very entries, until dosChDir("..") leaves it or
// the next one is entered: the walk's own paths (its directory, an archive
// in it) reach the directory it is in.
int dosChDirFound(const char* name, int spelling);
// dosChDir("..") after dosChDirFound: back in the directory it was entered
// from, which needs no check (the host's own current directory follows when
// a child process needs it).
int dosChDirUp();
// How the host spells the parts of the current drive's current directory:
// bit k is set when part k (from 0, the first below the root) is a raw
// Shift-JIS name. Parts past the 32nd are not told.
unsigned dosCurDirSpellings();
// Finds `name` in the current directory, then along PATH (and, with
// `withConfigDir`, in the user's configuration directory). The full DOS path of
// the file found goes to `path`.
int dosSearchPath(const char* name, int withConfigDir, char* path, size_t size);
// Opens for reading (DOS_READ_TEXT or DOS_READ_BINARY) the file that
// dosSearchPath finds, also one in a directory outside every drive (the
// configuration directory, or one along PATH).
struct DosFile;
DosFile* dosOpenSearched(const char* name, int withConfigDir, int mode);

// Files. Text mode reads drop every CR and end at Ctrl-Z; text mode writes
// turn "\n" into CR LF. Nothing is ever written through a symbolic link.
enum { DOS_READ_TEXT, DOS_APPEND_TEXT, DOS_READ_BINARY, DOS_WRITE_BINARY };
struct DosFile;
DosFile* dosOpen(const char* path, int mode, const DosFound* found = nullptr);
char* dosGets(char* buf, int size, DosFile* file);      // like fgets
// The next line with its '\n' (at most `limit` bytes of a longer one, as
// dosGets with a buffer of limit + 1 would cut it; `limit` is taken as at
// most 65536), left where the file keeps it: valid until the next read or
// the close. nullptr at the end of the file.
const char* dosGetLine(DosFile* file, size_t limit, size_t* length);
int dosPuts(const char* text, DosFile* file);
long dosRead(void* buf, long size, DosFile* file);
long dosWrite(const void* buf, long size, DosFile* file);
int dosClose(DosFile* file);

// The full DOS path of an existing file or directory as the host spells it
// (each part as resolving found it), so that opening it again finds every
// part at once; -1 when it does not resolve or does not fit.
int dosTrueName(const char* path, char* out, size_t size);

// A file's size and time of last change, to tell whether it was changed.
struct DosStamp {
    unsigned long long size;
    long long seconds;
    long nanoseconds;
};
int dosFileStamp(const char* path, DosStamp* stamp);   // 0, or -1 for no regular file
int dosFileStampOf(DosFile* file, DosStamp* stamp);   // of an open file
// The host's clock, in nanoseconds, to compare with the times of change of
// its directories.
unsigned long long dosClockNow();
// While a catalogue is read: every line in it was written by walks that
// began at `walkedSince` or later (0: not known). A directory that has not
// changed since a little before then still holds the names those walks found
// in it, so they need no lookup once the first of them is found as spelled.
void dosTrustCatalogueNames(unsigned long long walkedSince);
// Reads at `offset` without moving the file's position; the bytes read or -1.
long dosReadAt(DosFile* file, unsigned long long offset, void* buf, long size);
// A regular file opened to read its bytes in large blocks (no buffering): a
// handle, or -1. A read gives the bytes read, fewer than asked only at the
// end of the file, 0 there, -1 on an error.
int dosOpenRaw(const char* path);
long dosReadRaw(int handle, void* buf, long size);
void dosCloseRaw(int handle);
// Whether each of the files `names` of the current directory (as the
// enumeration delivered them, with their spellings) holds every text of
// `scan`, several read at once: holds[i] one of DOS_CONTENT_* (a file that
// cannot be read holds nothing; UNKNOWN: the name did not lead back to its
// entry, or the directory could not be opened). `keepGoing` is asked while
// they are read; once it gives 0 the files not read yet get NO.
enum { DOS_CONTENT_NO = 0, DOS_CONTENT_YES = 1, DOS_CONTENT_UNKNOWN = 2 };
struct ContentScan;
void dosFilesHoldContent(const ContentScan* scan, const char* const* names, const int* spellings, int count,
                         unsigned char* holds, int (*keepGoing)());
// An existing regular file opened for reading and binary writing, locked
// against every other opening for growing until it is closed; nullptr when
// it is not there.
DosFile* dosOpenForGrowing(const char* path);
int dosFlush(DosFile* file);   // what was written reaches the file; 0 or -1
// Cuts the file to `size` bytes; later writes go at its end. 0 or -1.
int dosTruncateFile(DosFile* file, unsigned long long size);
// The first headSize bytes of a regular file (fewer when it is shorter) and
// its last tailSize bytes, read with one opening: the bytes read into head,
// or -1 when it cannot be read. The tail is valid when the file holds at
// least tailSize bytes.
long dosReadEnds(const char* path, void* head, long headSize, void* tail, long tailSize);
// Creates a new, empty file in the directory of `path`, named after it with a
// suffix no other run uses (the process and six letters), open for binary
// writing; its DOS path goes to `created`. Such files left by runs that no
// longer live are removed first. nullptr when it cannot be made.
DosFile* dosCreateBeside(const char* path, char* created, size_t size);
// Puts the file `from` in the place of `to` in one step (an existing `to` is
// replaced; neither may be a link); 0 or -1.
int dosReplaceFile(const char* from, const char* to);

// Line files (the catalogue): appended by whole lines only. Lines gather in
// memory and go out in single appended writes, each beginning with the head
// line in force (the last line given with `isHead`), so that signals and
// other writers never tear or interleave lines and every write stands on its
// own. A signal that ends the program writes out what is gathered, whole. A
// half line left at the end by a crash is ended when the file is opened.
// Lines are CP932 without their end; the file gets CR LF.
struct DosLineFile;
DosLineFile* dosOpenLines(const char* path);   // nullptr when it cannot be opened
int dosAppendLine(DosLineFile* file, const char* line, int isHead);   // -1 once writing failed
int dosCloseLines(DosLineFile* file);          // -1 when any write failed
void dosDiscardLines(DosLineFile* file);       // closes it without writing what it holds

// Text read from a file written in UTF-8: converted to CP932, a character
// without a CP932 form becoming the geta mark. -1 when `in` is not valid UTF-8
// or the result does not fit in `size` bytes.
int dosUtf8ToCp932(const char* in, char* out, size_t size);
// A CP932 text in UTF-8 (bytes that are no CP932 character stay as they are);
// -1 when it does not fit in `size` bytes.
int dosCp932ToUtf8(const char* in, char* out, size_t size);

// The program's own environment (CP932 values); children inherit it.
const char* dosGetEnv(const char* name);   // nullptr when unset; valid until the next change
int dosPutEnv(const char* assignment);     // "NAME=VALUE"; "NAME=" removes the variable

// Child processes. The terminal is handed over while they run.
int dosRunShell(const char* line);         // COMSPEC (else /bin/sh) -c LINE; status or -1
// The same for the command on a chosen file, `fileName` in the current
// directory: the child gets the file's host path in ZEK_FILE, and where the
// line spells the name as converted while the host entry's own bytes differ
// (a raw Shift-JIS name), the line carries the entry's bytes.
int dosRunCommand(const char* line, const char* fileName, const DosFound* found = nullptr);
// 1 when the host spelling of `name` in `dir` (a DOS directory; a name not
// there yet takes its converted form) holds only letters, digits, blanks,
// ". _ - + , @ % =" and non-ASCII bytes: a name that can stand between a
// template's own quotes without changing the command.
int dosNameFitsInQuotes(const char* dir, const char* name, const DosFound* found = nullptr);
// The archiver, run directly: listing, and extraction into the current
// directory. Archive arguments are DOS paths (also drive-relative); member
// names are passed as the archive's own bytes. Each gives the archiver's
// status, or DOS_LHA_NO_ROOM when it could not write for lack of room in the
// work area (its status 75), whichever way the listing is made.
// LHA_STATUS_NOT_A_CONTAINER: the file holds no container of any kind.
enum { DOS_LHA_NO_ROOM = -2, DOS_LHA_STOPPED = -4, LHA_STATUS_NOT_A_CONTAINER = 3, LHA_STATUS_NO_ROOM = 75 };
// The listing, kept in memory: *listing reads it as a text file (nullptr
// when the archiver gave none; dosClose it). When the status is not 0,
// `message` gets the archiver's reason (CP932, one line, without the
// archive's path). When Esc is typed while the archiver works, `askStop`
// (when given) is called; a non-zero answer ends the archiver:
// DOS_LHA_STOPPED.
int dosRunLhaListing(const char* archive, DosFile** listing, char* message, size_t size, int (*askStop)());
// The same listing written into the file `listFile`.
int dosRunLhaList(const char* archive, const char* listFile);
int dosRunLhaExtract(const char* switches, const char* archive, const char* member,
                     const DosFound* found = nullptr);
// The archiver lists the members of `archive` whose data holds every text,
// laid out as its listing, into *found (a file in memory, or null; dosClose
// it): neither the members nor the list touch the work area. `texts` holds
// `count` texts, each as CP932 and as UTF-8, one after the other. While it
// reads, `keepGoing` is called whenever a key is typed (and now and then);
// when it returns 0 the archiver is stopped and -1 returned.
int dosRunLhaFind(const char* archive, const char* const* texts, int count, DosFile** found, int (*keepGoing)());
// The containers `archives` (DOS paths) that the content search will search
// next, asked ahead: the archiver reads them (their listings where its child
// makes them, and their members holding `texts`, as dosRunLhaFind takes
// them) while the walk goes on; dosRunLhaListing and dosRunLhaFind take the
// answers, each as it would have come. They run in `workDir`, the work area
// the walk runs the archiver in. dosForgetLhaAhead drops the rest.
void dosAskLhaAhead(const char* const* archives, int count, const char* const* texts, int textCount,
                    const char* workDir);
void dosForgetLhaAhead();

// Pipe mode: standard output is not a terminal, so the console is a pipe: no
// screen is drawn and no key is asked for; every match goes to standard
// output through dosPipeMatch.
int conIsPipe();
// Prints one line on standard output, in the host charset: the
// host path of `dosDir`, '/', the host name of `name`, then each member of
// `chainText` (">NAME" components, filled with blanks) and `innerName`, each
// after a '>'. With `listed` the name is as the directory listing gave it;
// else (a catalogue line) it is looked up on the host, ignoring ASCII case.
// 0, or -1 when standard output can take no more (the search should stop).
// dosPipeMatch for a catalogue's plain file (no chain, not listed) when it
// can be printed at once: `dosDir` is the directory printed last, whose plain
// names are answered as spelled, and `name` is one such. 1 when printed, -1
// when printed and standard output can take no more, 0 when nothing was done
// (dosPipeMatch then takes it the whole way). `plain`: the name is known to be
// printable ASCII, one part, not "." or "..".
int dosPipeCatalogueFile(const char* dosDir, const char* name, size_t length, int plain);
int dosPipeMatch(const char* dosDir, const char* name, const char* chainText, const char* innerName,
                 int listed);

// Leaving: the final prompt changed drive and directory; at exit that directory
// is written to ZEK_CD_FILE.
void dosMarkLeaveDirectory();
[[noreturn]] void dosExit(int code);
