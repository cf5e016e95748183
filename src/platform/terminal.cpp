// The real terminal as the console.
#include <string>

#include "platform/console_model.h"
#include "platform/host.h"

namespace {
int noKey() { return 27; }
int noneReady() { return 0; }
void nothing() {}
void noDef(int, unsigned char def[6])
{
    for (int i = 0; i < 6; i++) def[i] = 0;
}
void ignoreDef(int, const unsigned char*) {}
}  // namespace

const ConsoleBackend terminalBackend = {
    noKey, noneReady, nothing, nothing, nothing, noDef, ignoreDef, nothing, nothing, nothing, nothing,
};

int terminalStart(std::string* error)
{
    *error = "the terminal console is not available yet";
    return 1;
}
