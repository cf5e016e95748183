// Writing one member into the current directory, for every reader of a
// container: the file appears under its name only when it is complete (an
// unnamed file linked in at the end, or a temporary file renamed), and never
// beyond the size limit.
#pragma once

#include <stdint.h>
#include <time.h>

#include <functional>
#include <string>

// The exit status that tells zek the work area had no room.
enum { EXIT_NO_ROOM = 75 };   // as EX_TEMPFAIL

// Bytes one member may take: ZEK_LHA_LIMIT (a number, with K, M or G),
// else the free space of the current directory less a margin.
uint64_t memberSizeLimit();
// The next memberSizeLimit measures again (a serving archiver, per command).
void memberSizeLimitForget();
// The same limit measured now, for a caller in another process than the
// archiver's (no message: *known is false when ZEK_LHA_LIMIT is no size).
uint64_t memberSizeLimitNow(bool* known);

// Writes a member under `name` (host form, no directory part). `fill` writes
// its data to the descriptor it is given and returns an empty text or what
// went wrong; `declaredSize` is what the container says it holds (refused
// at once past the limit); `mtime` 0 keeps the present time. Returns an
// empty text on success; on failure nothing is left under `name` (nor any
// temporary file) and *noRoom tells a full disk (the work area has no room)
// from a member that is only too large for it.
// `capWrites` false leaves the process's file size limit alone (a caller
// other than the archiver, whose own files must not meet that limit).
std::string writeMember(const std::string& name, uint64_t declaredSize, time_t mtime,
                        const std::function<std::string(int fd)>& fill, bool* noRoom, bool capWrites = true);

// Removes the temporary file being written, if there is one; for a fault
// handler (async-signal-safe).
void memberDropTempNow();

// Catches the signals that end the archiver, so a temporary file goes too.
void memberCatchSignals();
