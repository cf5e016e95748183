// DOS paths as every module reads them.
#pragma once

#include <cstddef>
#include <cstring>

// The drive number of a path's letter, either case (A is 1); 0 when its first
// byte is no letter.
inline int driveOf(const char* path)
{
    unsigned char letter = static_cast<unsigned char>(path[0]) | 0x20;
    return letter >= 'a' && letter <= 'z' ? letter - 'a' + 1 : 0;
}

// The drive a path names with its "X:"; 0 when it names none.
inline int namedDrive(const char* path) { return path[0] && path[1] == ':' ? driveOf(path) : 0; }

// The upper-case letter of drive `drive` (1 is A).
inline char driveLetter(int drive) { return static_cast<char>('A' + drive - 1); }

// A path from a drive's root, "X:\..." ("X:\" itself is the root).
inline bool isFullDosPath(const char* path) { return path[0] && path[1] == ':' && path[2] == '\\'; }
inline bool isDosRoot(const char* path) { return isFullDosPath(path) && path[3] == '\0'; }

// `dir` and `name` joined with one '\' into `out`: the root "X:\" already
// ends in one, and an empty name leaves the directory alone. False, and `out`
// empty, when the whole does not fit in `size` bytes.
inline bool joinDosPath(char* out, size_t size, const char* dir, const char* name)
{
    size_t dirLength = strlen(dir), nameLength = strlen(name);
    bool root = isDosRoot(dir);
    size_t separator = nameLength > 0 && !root ? 1 : 0;
    if (dirLength + separator + nameLength >= size) {
        if (size > 0) out[0] = '\0';
        return false;
    }
    memmove(out, dir, dirLength);
    if (separator) out[dirLength] = '\\';
    memmove(out + dirLength + separator, name, nameLength + 1);
    return true;
}
