// An outside program run as a bounded child of zek-lha, for the kinds no
// library of ours reads (ARJ through Debian's arj). The child gets an empty
// environment, /dev/null as its standard input, output and error, a small
// address space and CPU time, no file data at all (a file size limit of 0:
// its one output is a pipe), no change to the file system at all where the
// kernel has Landlock, and it dies with us (zek ends the archiver on Esc) or
// after a while on the clock.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The program named `name` on PATH (an executable regular file), as an
// absolute path; empty when there is none.
std::string programOnPath(const char* name);

// Runs `argv` (argv[0] an absolute path) in the directory `dir`, with
// `input` as its descriptor 4 and the write end of a pipe as its
// descriptor 3. Every piece read from that pipe goes to `piece`, which
// returns false to stop the program there. Returns an empty text when the
// program ran to its end with exit status 0, else what happened to it.
std::string runBoundedProgram(const std::vector<std::string>& argv, const std::string& dir, int input,
                              const std::function<bool(const char* data, size_t length)>& piece);

// A fresh directory of our own (0700) in the current directory, for a
// program to run in; empty on failure (errno set). removePrivateDirectory
// takes it away with whatever is in it, never following a link.
std::string makePrivateDirectory(const char* prefix);
void removePrivateDirectory(const std::string& dir);
