// The program's entry: sets up the platform, then hands over to the core.
// A standard output that is not a terminal selects pipe mode.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/messages.h"
#include "driver/driver.h"
#include "platform/host/host.h"

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        fputs(MSG_VERSION, stdout);
        return 0;
    }
    std::string error;
    if (hostInit(&error) != 0) {
        fprintf(stderr, "zek: %s\n", error.c_str());
        return 1;
    }
    if (isatty(STDOUT_FILENO)) {
        if (terminalStart(&error) != 0) {
            fprintf(stderr, "zek: %s\n", error.c_str());
            return 1;
        }
    } else {
        // The help text asked for is the output; every other text is a message.
        bool help = argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0);
        pipeConsoleStart(help ? STDOUT_FILENO : STDERR_FILENO);
    }
    zekMain(argc, hostCoreArgs(argc, argv));
}
