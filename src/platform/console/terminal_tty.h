// The terminal device shared by the terminal console's parts: its modes and
// size, the flags its signal handlers raise, and writing to it.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <string>

struct TerminalTty {
    bool active = false;                    // the terminal is the console and in our modes
    volatile sig_atomic_t handedOver = 0;   // a child has it, in its own modes
    volatile sig_atomic_t resized = 0;      // SIGWINCH came
    volatile sig_atomic_t resumed = 0;      // continued after a stop: modes set again, size read again
    struct termios savedModes, rawModes;
    int cols = 80, rows = 25;
};
extern TerminalTty tty;

// Milliseconds of the coarse monotonic clock.
long long ttyNowMs();
// Writes everything to standard output; gives up when the terminal is gone.
// Usable in a signal handler.
void ttyWrite(const char* data, size_t size);
void ttyWrite(const std::string& s);
// The terminal's size; false when it cannot be read.
bool ttyReadSize(int* cols, int* rows);

enum { TTY_LEAVING_SIZE = 64 };
// Puts the terminal's modes back in `buf` (TTY_LEAVING_SIZE bytes) and leaves
// its cursor at the start of a fresh line below what was drawn, everything
// from there on in the terminal's default colours. Returns the length; usable
// in a signal handler.
size_t ttyLeaving(char* buf);

// Standard input has ended: the terminal is gone. Its modes back, then the
// end of a hang-up.
[[noreturn]] void ttyLost();
