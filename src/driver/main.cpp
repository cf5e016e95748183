// The host entry point: sets up the platform, then hands over to the program.
#include <cstdio>
#include <cstring>
#include <string>

#include "console/messages.h"
#include "driver/driver.h"
#include "platform/host.h"

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        fputs(MSG_VERSION, stdout);
        return 0;
    }
    std::string error;
    if (hostInit(&error) != 0 || terminalStart(&error) != 0) {
        fprintf(stderr, "zek: %s\n", error.c_str());
        return 1;
    }
    zekMain(argc, hostCoreArgs(argc, argv));
}
