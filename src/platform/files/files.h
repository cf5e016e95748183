// File internals shared with the process and exit services.
#pragma once

#include <string>

#include "platform/platform.h"

// Opens a regular file for writing, never through a final link and never a
// FIFO or a device; created with mode `mode` (less the umask), emptied when
// `truncate`. Returns the descriptor or -1.
int openForWriting(const std::string& host, bool truncate, bool append, int mode = 0666);

// Opens a regular file by its host path for reading (text mode: as
// DOS_READ_TEXT); for a file that lies outside every drive.
struct DosFile;
DosFile* openHostForReading(const std::string& host, bool text);
// A text file whose bytes are `text`, read as a DOS_READ_TEXT file is;
// nullptr when it is empty.
DosFile* openTextInMemory(std::string text);

struct stat;
// The size and time of change of a stat record.
void stampOf(const struct stat& st, DosStamp* stamp);
