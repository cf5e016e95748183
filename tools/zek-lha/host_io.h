// zek-lha's reads and writes of files, written once: every loop that reads
// at an offset or writes a whole buffer goes through here, so a signal that
// interrupts a call restarts it everywhere alike.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Opens a regular file for reading without blocking on a FIFO or taking a
// terminal; its size in *size. -1 with errno set (EINVAL for a file that is
// not a regular one).
int hostOpenRegular(const char* path, uint64_t* size);
// Opens the regular file `name` in the directory of the file `beside`: that
// name as spelled, else the smallest one the directory holds that is the same
// but for the case of ASCII letters (never a trail byte of Shift-JIS).
// `name` must be a plain name (no '/'); -1 with errno set (ENOENT when the
// directory holds none).
int hostOpenBeside(const char* beside, const char* name, uint64_t* size);
// Reads up to len bytes at `at`, going on until len bytes or the end of the
// file: the count read (short only at the end), or -1 with errno set.
ssize_t hostReadAt(int fd, void* buf, size_t len, uint64_t at);
// Writes all len bytes; false with errno set when it cannot.
bool hostWriteAll(int fd, const void* buf, size_t len);
void hostClose(int fd);
