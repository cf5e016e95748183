// The run's own work directories. The core makes "$ZEK" in the TMP directory
// (and further "$ZEK" inside it) and sees it there; on the host that tree
// lives in a directory private to this process, so runs at the same time
// never meet and a killed run blocks no later one.
#pragma once

#include <string>

// Forgets the mapping of an earlier run in this process (removing its
// directories) and sets up this run's: the TMP directory as the core will
// find it, and the removal of what runs that no longer live left behind.
void workAreaStart();
// Removes this run's private directories with everything in them.
void workAreaFinish();

// A host path as a message shows it: one into a work directory that could
// not be made names the directory where making it failed.
std::string workAreaShownPath(const std::string& host);
// Where the work tree leads when no private directory could be made: every
// use of it fails.
#define WORK_AREA_NOWHERE "/nonexistent/zek-work-area"

// The private directories live below these bases: the user's memory-backed
// runtime directory while it has room, else the TMP directory itself.
enum { WORK_RUNTIME_MIN_FREE_MB = 64 };

