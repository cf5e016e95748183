// Walks a directory tree through the DOS enumeration exactly as the search
// does: one enumeration of each directory gives its files (by the mask) and
// its subdirectories, then each subdirectory is entered and left again.
// Prints the number of files seen; for profiling the walk alone.
//
//   walk_bench DIR [MASK]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

const char* fileMask = "*.*";
unsigned long fileCount = 0;
char curDir[DOS_PATH_SIZE];
char foundName[DOS_PATH_SIZE];

void walkDirectory()
{
    dosGetCurDir(0, curDir, sizeof curDir);
    DosFind find;
    std::string dirs;   // the subdirectories, each ending in a zero byte
    for (int rc = dosFindFirstSplit(fileMask, 6, 0x16, nullptr, &find); rc == 0; rc = dosFindNext(&find)) {
        if (find.attrib & DOS_ATTR_DIRECTORY) {
            if (strcmp(find.name, ".") != 0 && strcmp(find.name, "..") != 0) dirs.append(find.name, strlen(find.name) + 1);
            continue;
        }
        strcpy(foundName, find.name);   // what checkFile does with each name
        fileCount++;
    }
    dosFindClose(&find);
    for (size_t at = 0; at < dirs.size(); at += strlen(dirs.c_str() + at) + 1) {
        if (dosChDirFound(dirs.c_str() + at, DOS_SPELLED_CONVERTED) != 0) continue;
        walkDirectory();
        dosChDirUp();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: walk_bench DIR [MASK]\n");
        return 2;
    }
    if (argc == 3) fileMask = argv[2];
    if (chdir(argv[1]) != 0) {
        perror(argv[1]);
        return 1;
    }
    setenv("ZEK_DRIVES", "C=/", 0);
    setenv("TMP", "C:\\", 0);   // the walk needs no work area
    std::string error;
    if (hostInit(&error) != 0) {
        fprintf(stderr, "walk_bench: %s\n", error.c_str());
        return 1;
    }
    walkDirectory();
    printf("%lu\n", fileCount);
    return 0;
}
