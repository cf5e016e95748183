// Walks a directory tree through the DOS enumeration exactly as the search
// does: the files of a directory with one enumeration, then its
// subdirectories with a second one, changing into each and back to "..".
// Prints the number of files seen.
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
    for (int rc = dosFindFirst(fileMask, 6, &find); rc == 0; rc = dosFindNext(&find)) {
        strcpy(foundName, find.name);   // what checkFile does with each name
        fileCount++;
    }
    dosFindClose(&find);
    for (int rc = dosFindFirst("*.*", 0x16, &find); rc == 0; rc = dosFindNext(&find)) {
        if (!(find.attrib & DOS_ATTR_DIRECTORY) || find.name[0] == '.') continue;
        if (dosChDir(find.name) != 0) continue;
        walkDirectory();
        dosChDir("..");
    }
    dosFindClose(&find);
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
