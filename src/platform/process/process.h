// Child processes, between process.cpp and the archiver's calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// Starts args[0] (searched along PATH when it holds no '/') with the given
// descriptors as its standard input, output and error (-1: inherited), its
// signals as a new program has them; -1 with errno when it cannot start.
// With `ownSession` it leads a session of its own, away from the terminal's
// signals (a child that outlives one command).
pid_t spawnChild(const std::vector<std::string>& args, int in, int out, int err, bool ownSession = false);

// A child starts in the current drive's current directory.
bool enterCurrentDirectory();

// A child's output shown on the console line by line, in CP932, LF as CR
// LF: `pending` holds the start of a line still to come.
void showChildOutput(std::string* pending, const char* data, size_t n);
void endChildOutput(std::string* pending);
