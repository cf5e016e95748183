// zek-lha's commands as library calls: what `zek-lha l ARCHIVE` does, for
// zek to call in its own process when the archiver is this zek-lha, and the
// extraction.
#pragma once

#include <string>

#include "zek_lha_listing_id.h"

// The exit status of `l` and `e` for a file that holds no container of any
// kind (a text named like one): said once, not damage.
enum { EXIT_NOT_A_CONTAINER = 3 };

// Writes the listing of the archive at the host path `path` to `out`, and
// what is wrong with the archive to `err` (-1: nowhere). Returns the exit
// status `zek-lha l` has for it.
int listArchive(const char* path, int out, int err);

// The same listing kept in memory: what `l` writes on its standard output
// is appended to *listing, what it says on its standard error to *messages.
// With `inProcessOnly` (zek's own process) a container whose reader is a
// library's (ISO 9660, ZIP) is not opened: LISTING_LEFT_TO_CHILD, and zek
// has the archiver child list it, under that child's bounds. With `stopNow`,
// it is asked every LISTING_ASK_EVERY members whether to go on (zek: an Esc
// typed and its stop prompt answered); true ends the listing there,
// LISTING_STOPPED, the listing so far kept.
enum { LISTING_LEFT_TO_CHILD = -1, LISTING_STOPPED = -2, LISTING_ASK_EVERY = 256 };
int listArchiveText(const char* path, bool inProcessOnly, std::string* listing, std::string* messages,
                    bool (*stopNow)() = nullptr);

// Whether listArchiveText in zek's own process would leave the container at
// `path` to the child (LISTING_LEFT_TO_CHILD), found from its first bytes.
bool listingLeftToChild(const char* path);

// What `zek-lha e ARCHIVE MEMBER...` does: the exit status.
int extractMembers(const char* path, char** names, int count);

// What `zek-lha e ARCHIVE MEMBER` does, for a member stored without
// compression (no decoder runs, no library reads the container): written into the current directory and 0
// returned when `e` would write it and exit 0. Anything else (a compressed
// or MacLHA member, no such member, a refused name, a CRC error) returns -1
// with nothing changed and nothing said: the caller runs the program, which
// does it and says why.
int extractStoredMember(const char* path, const char* member);

// What `zek-lha f ARCHIVE TEXTS...` does: lists to `out`, in the layout of
// the listing, the members whose data holds every text; `texts` holds
// `count` words, each text as CP932 and then as UTF-8. Only for the zek-lha
// process: the decoders run, and zek never calls it itself.
int findInArchive(const char* path, char* const* texts, int count, int out, int err);

// The zek-lha program carries this text followed by ZEK_LHA_LISTING_ID, the
// digest of the sources it is built from: zek lists in-process only for an
// archiver whose listing is the very code linked into zek.
#define ZEK_LHA_MARK_PREFIX "\x7f" "zek-lha listing "
