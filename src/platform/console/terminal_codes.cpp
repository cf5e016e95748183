// The terminal's control sequences: xterm's (which tmux, screen and most
// emulators follow), and the Linux console's.
#include "platform/console/terminal_codes.h"

#include <cstring>

namespace {

const TerminalCodes xtermCodes = {
    "\x1b[0m", "\x1b[H\x1b[2J", "\x1b[?7l", "\x1b[?25l", "\x1b[?25h", "\x1b[r", "\x1b[J", "\x1b[6n",
    {"\x1b[0 q", "\x1b[2 q", "\x1b[0 q", "\x1b[4 q"},
    "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h",
};

// The Linux console has its own cursor sequence (and would read the usual one
// as a keyboard-light setting).
const TerminalCodes linuxCodes = {
    "\x1b[0m", "\x1b[H\x1b[2J", "\x1b[?7l", "\x1b[?25l", "\x1b[?25h", "\x1b[r", "\x1b[J", "\x1b[6n",
    {"\x1b[?0c", "\x1b[?6c", "\x1b[?0c", "\x1b[?4c"},
    "\x1b[0m\x1b[?7h\x1b[?0c\x1b[?25h",
};

static_assert(sizeof "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h" <= TERMINAL_RESTORE_MAX);
static_assert(sizeof "\x1b[0m\x1b[?7h\x1b[?0c\x1b[?25h" <= TERMINAL_RESTORE_MAX);

}  // namespace

const TerminalCodes* terminalCodes = &xtermCodes;

void terminalCodesChoose(const char* term)
{
    terminalCodes = term && strncmp(term, "linux", 5) == 0 ? &linuxCodes : &xtermCodes;
}
