// The drive table and the translation between DOS paths and host paths,
// shared by the DOS services of the platform layer (drives.cpp: the table;
// path_resolution.cpp: DOS paths on the host; name_cache.cpp: the lookups of
// the catalogue).
#pragma once

#include <string>

enum { DRIVE_COUNT = 26 };

struct DriveEntry {
    bool mapped = false;
    std::string root;       // host directory as configured, without a trailing '/' ("" for "/")
    std::string realRoot;   // the same with links resolved, for matching the working directory
    std::string cur;        // current directory below root, host spelling, "a/b" ("" at the root)
    // The directory the walk entered by its delivered spelling (dosChDirFound),
    // or for one call the directory of the entry it is given (FoundScope),
    // below root: DOS paths that run through it take its parts, never their twins.
    std::string walked;
};

// Counts the changes of any drive's current or walked directory: whatever
// is kept about them is good while the count stays the same.
extern unsigned long driveMoves;

// Clears the table (every drive unmapped, drive 0 current).
void drivesReset();
// Maps `letter` (1 = A) to an absolute host directory.
void drivesMap(int drive, const std::string& hostDir);
DriveEntry* driveEntry(int drive);   // nullptr when the drive is not mapped
int currentDrive();                  // 1 = A; 0 before the table is set up
void setCurrentDrive(int drive);

// A directory of a drive that lives elsewhere on the host (the run's work
// area registers its own): `name`, in any case, in the directory `parentRel`
// of `drive` is, with everything below it, `name` in the host directory
// `hostBase()` gives, chosen when first used. Once that directory is removed,
// `removed` is told, so the next use may choose afresh.
struct DriveOverlay {
    int drive = 0;   // 0: none
    std::string parentRel;
    std::string name;
    const std::string& (*hostBase)() = nullptr;
    void (*removed)() = nullptr;
    // A host path in its tree as a message names it (where making it failed).
    std::string (*shown)(const std::string& host) = nullptr;
};
// Sets the one overlay (drive 0: none); it stays until the next call.
void drivesOverlay(const DriveOverlay& overlay);
// The host name for `part` in the directory `rel` of `drive` when that is
// the overlay's place.
const std::string* overlayName(int drive, const std::string& rel, const std::string& part);
// The host path for `rel` on `drive` when it lies in the overlay's tree.
bool overlayHost(int drive, const std::string& rel, std::string* host);
// A host path as messages show it: the overlay's say when it has one.
std::string overlayShown(const std::string& host);
// After the directory `rel` of `drive` was removed.
void drivesDirectoryRemoved(int drive, const std::string& rel);

// A DOS path resolved on the host.
struct HostPath {
    int drive = 0;
    std::string rel;        // below the drive's root, "a/b" ("" for the root)
    std::string host;       // full host path
};

// Resolves a CP932 DOS path. Every part must exist, except the last one when
// `lastMayBeNew`: a missing last part takes its host form from the conversion.
// Returns false when the path cannot be resolved.
bool resolveDosPath(const char* dosPath, bool lastMayBeNew, HostPath* out);

// The descriptor of the directory `rel` of `drive` when the walk holds it
// open (it entered it with dosChDirFound and is in it), at its start, for
// reading its entries; -1 otherwise. The descriptor stays the walk's.
int heldDirectory(int drive, const std::string& rel);

// The host directory of a drive-relative path.
std::string hostPathOf(int drive, const std::string& rel);

// "X:\" and the parts of `rel` converted to CP932; empty when it does not fit `size`.
std::string dosPathOf(int drive, const std::string& rel);

// The drive that holds an absolute host path (the longest root that is a
// prefix, links resolved when none is), and the path below its root; 0 when none.
int locateHostPath(const std::string& hostPath, std::string* rel);

// The directory the program was started in, for host paths on the command
// line that are relative; set by the start-up.
extern std::string startWorkingDirectory;
// `path` as the command line meant it: a relative one below that directory.
std::string fromStartDirectory(const std::string& path);

// The DOS path of an absolute host path, when it lies on a drive ("" otherwise).
std::string hostToDosPath(const std::string& hostPath);

// The host form of a CP932 DOS path: the host spelling of every part that
// exists (found as resolveDosPath finds it), the rest converted. A path on a
// drive that is not mapped is converted as a whole, with '/' for '\' ("A:/DOS").
std::string hostFormOfDosPath(const std::string& dosPath);
// The host name in `hostDir` that the CP932 `name` stands for (as
// resolveDosPath finds it), or its converted form when there is none.
std::string hostNameIn(const std::string& hostDir, const std::string& name);

// The same two lookups for the lines of a catalogue: what each host
// directory holds (or that it is missing) is read once, until
// forgetCachedNames, since many lines name the same directories.
std::string hostFormOfDosPathCached(const std::string& dosPath);
std::string hostNameInCached(const std::string& hostDir, const std::string& name);
// Whether hostNameInCached now answers every plain ASCII name asked of
// `hostDir` with the name as it is spelled, without a lookup: the directory
// is missing, or unchanged since the catalogue's walks and checked.
bool cachedNamesAsSpelled(const std::string& hostDir);
// Changes whenever the cache forgets what it knew, so that an answer of
// cachedNamesAsSpelled holds only while it stays the same.
unsigned cachedNamesEpoch();
void forgetCachedNames();


// A host name as CP932: converted, or the bytes unchanged when they are not
// valid in the host charset. ASCII names pass without conversion.
void hostNameToCp932(const char* name, size_t len, std::string* out);
