// zek-lha: the LZH archiver zek runs to list and extract archives.
//   zek-lha l ARCHIVE
//   zek-lha e [SWITCHES] ARCHIVE MEMBER...
//   zek-lha f ARCHIVE CP932 UTF8 [CP932 UTF8]...
//   zek-lha --serve          (zek's one archiver child per run, serve.h)
// Switches (words that begin with '-' before the archive, such as -a0 or
// -a0n2) are accepted and have no effect; "--" ends them.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <string>

#include "listing.h"
#include "member_file.h"
#include "member_name.h"
#include "serve.h"

namespace {

#ifndef ZEK_LHA_UNMARKED
// Found by zek in this program's file (see listing.h).
__attribute__((used)) const char LISTING_MARK[] = ZEK_LHA_MARK_PREFIX ZEK_LHA_LISTING_ID;
#endif

int usage()
{
    fputs("usage: zek-lha l ARCHIVE\n"
          "       zek-lha e [SWITCHES] ARCHIVE MEMBER...\n"
          "       zek-lha f ARCHIVE CP932 UTF8 [CP932 UTF8]...\n",
          stderr);
    return 2;
}

const char* archiveGiven = nullptr;

int dispatch(int argc, char** argv)
{
    if (argc < 2) return usage();
    const char* command = argv[1];
    int i = 2;
    while (i < argc && argv[i][0] == '-' && argv[i][1] != '\0') {
        // "--" ends the switches, for an archive whose name begins with '-'.
        if (strcmp(argv[i++], "--") == 0) break;
    }
    if (i >= argc) return usage();
    const char* archive = argv[i++];
    archiveGiven = archive;
    if (strcmp(command, "l") == 0 || strcmp(command, "L") == 0) {
        if (i != argc) return usage();
        return listArchive(archive, STDOUT_FILENO, STDERR_FILENO);
    }
    if (strcmp(command, "e") == 0 || strcmp(command, "E") == 0) {
        if (i >= argc) return usage();
        return extractMembers(archive, argv + i, argc - i);
    }
    if (strcmp(command, "f") == 0 || strcmp(command, "F") == 0) {
        // Each text twice: in CP932 and in UTF-8.
        if (i >= argc || (argc - i) % 2 != 0) return usage();
        return findInArchive(archive, argv + i, argc - i, STDOUT_FILENO, STDERR_FILENO);
    }
    return usage();
}

// The readers and the listing say what ran out of memory for their
// container; whatever else does says so too, and never aborts (nor ends
// the server).
int runCommand(int argc, char** argv)
{
    archiveGiven = nullptr;
    try {
        return dispatch(argc, argv);
    } catch (const std::bad_alloc&) {
        memberDropTempNow();
        std::string what = "zek-lha: ";
        if (archiveGiven) what += printableText(archiveGiven) + ": ";
        fputs((what + "out of memory (damaged container?)\n").c_str(), stderr);
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Containers are hostile and libraries can loop: every command runs bounded.
    applyProcessBounds();
    if (argc == 2 && strcmp(argv[1], SERVE_COMMAND) == 0) return serveRequests(runCommand);
    applyRequestCpuBound();
    return runCommand(argc, argv);
}
