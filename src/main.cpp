// The program's entry: sets up the platform, then hands over to the core.
// A standard output that is not a terminal selects pipe mode.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/messages.h"
#include "driver/driver.h"
#include "platform/host/host.h"

namespace {

// The options of the Linux kind; a first argument that looks like one of
// them ("--word", or "-" and a letter) and is none is a mistake, not a search.
const char* const knownOptions[] = {"--help", "-h", "--version", "--cat", "--extract"};

bool unknownOption(const char* arg)
{
    bool optionLike = (arg[0] == '-' && arg[1] == '-') ||
                      (arg[0] == '-' && ((arg[1] >= 'a' && arg[1] <= 'z') || (arg[1] >= 'A' && arg[1] <= 'Z')));
    if (!optionLike) return false;
    for (const char* known : knownOptions)
        if (strcmp(arg, known) == 0) return false;
    return true;
}

bool memberCommand(const char* arg) { return strcmp(arg, "--cat") == 0 || strcmp(arg, "--extract") == 0; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        fputs(MSG_VERSION, stdout);
        return 0;
    }
    if (argc >= 2 && unknownOption(argv[1])) {
        hostPrintError(std::string("unknown option ") + argv[1] + "; zek --help shows the usage");
        return 1;
    }
    std::string error;
    if (hostInit(&error) != 0) {
        hostPrintError(error);
        return 1;
    }
    // A file handed out is the output, whatever standard output is; every text a message.
    if (argc >= 2 && memberCommand(argv[1])) {
        pipeConsoleStart(STDERR_FILENO);
    } else if (isatty(STDOUT_FILENO)) {
        if (terminalStart(&error) != 0) {
            hostPrintError(error);
            return 1;
        }
    } else {
        // The help text asked for is the output; every other text is a message.
        bool help = argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0);
        pipeConsoleStart(help ? STDOUT_FILENO : STDERR_FILENO);
    }
    zekMain(argc, hostCoreArgs(argc, argv));
}
