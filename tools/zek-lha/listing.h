// zek-lha's listing as a library call: what `zek-lha l ARCHIVE` does, for
// zek to call in its own process when the archiver is this zek-lha.
#pragma once

#include "zek_lha_listing_id.h"

// Writes the listing of the archive at the host path `path` to `out`, and
// what is wrong with the archive to `err` (-1: nowhere). Returns the exit
// status `zek-lha l` has for it.
int listArchive(const char* path, int out, int err);

// The zek-lha program carries this text followed by ZEK_LHA_LISTING_ID, the
// digest of the sources it is built from: zek lists in-process only for an
// archiver whose listing is the very code linked into zek.
#define ZEK_LHA_MARK_PREFIX "\x7f" "zek-lha listing "
