// zek-lha: what listing and extraction share. liblhasa parses the headers and
// decodes the data; this layer feeds it the archive file, tells a clean end
// from a broken one, and takes member names from the raw header bytes, since
// the library folds all-caps DOS names to lower case and splits Shift-JIS
// names at trail bytes that happen to be a backslash.
#pragma once

#include <lhasa.h>
#include <sys/types.h>

#include <string>

#include "listing.h"
#include "member_name.h"

// How reading the member headers ended.
enum ArchiveEnd {
    ARCHIVE_MORE,         // not ended yet
    ARCHIVE_CLEAN,        // end mark or end of file after a whole member
    ARCHIVE_TRUNCATED,    // the file ends inside a header or a member's data
    ARCHIVE_BAD_HEADER,   // a header that fails its checks
    ARCHIVE_NOT_LZH,      // no LZH header at the start
    ARCHIVE_READ_ERROR,   // the file could not be read
};

struct Archive {
    int fd = -1;
    off_t size = 0;
    std::string head;         // the file's first bytes (all of a small one)
    off_t pos = 0;            // file offset of the next byte liblhasa reads
    bool shortRead = false;   // liblhasa asked for bytes beyond the end
    bool readError = false;
    LHAInputStream* stream = nullptr;
    LHAReader* reader = nullptr;
    LHAFileHeader* current = nullptr;
    off_t dataStart = 0;      // the current member's compressed data
    off_t nextHeader = 0;     // where the next header must begin
    int headers = 0;          // headers read so far
    int errFd = 2;            // where problems are told (-1: nowhere)
    ArchiveEnd end = ARCHIVE_MORE;
};

// Reads up to `len` bytes at `at`, from `head` where it holds them.
ssize_t archiveReadAt(Archive* a, void* buf, size_t len, off_t at);
// Writes "zek-lha: " and the formatted text to a->errFd.
void archiveSay(const Archive* a, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Opens a regular file as an archive; on failure tells why (a->errFd).
bool archiveOpen(Archive* a, const char* path);
// The next header (directory entries included), or null at the end; then
// a->end tells why.
LHAFileHeader* archiveNext(Archive* a);
void archiveClose(Archive* a);
const char* archiveEndText(ArchiveEnd end);

// Decodes the current member into fd (or nowhere for -1). Returns an empty
// text on success, else what went wrong (data cut, CRC error, ...).
std::string archiveDecode(Archive* a, int fd);

// A directory (or link) entry rather than a file.
bool isDirectoryEntry(const LHAFileHeader* h);
// The member's file name field as the archive stores it (directory parts
// included): hand it to safeMemberName.
std::string storedPathName(const LHAFileHeader* h);
// Upper-cases ASCII letters that are not Shift-JIS trail bytes.
std::string foldCaseSjis(const std::string& s);

// The extraction command; returns the exit status (listing: listing.h).
int extractMembers(const char* path, char** names, int count);
