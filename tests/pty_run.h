// The terminal console on a pseudo-terminal: a piece of the program run in a
// child whose terminal the test plays.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

struct PtyRun {
    std::string screen;    // everything the program sent to the terminal
    std::string report;    // what the program wrote to its report pipe
    int status = -1;       // the child's wait status
};

// What the test does between reads: gets the terminal's master side, all the
// program has sent so far and the milliseconds since the start; false stops
// the run.
using PtyStep = std::function<bool(int master, const std::string& screen, long long elapsedMs)>;

// Runs `body` in a child whose standard input and output are an 80x25
// pseudo-terminal, with the terminal console started; `body` reports on `out`.
// `step` is called after each read (at least every 10 ms). A child still
// running after 20 s is killed: a program that hangs fails, never hangs the test.
PtyRun runPty(const std::function<void(FILE* out)>& body, const PtyStep& step);

// Writes `text` to the terminal; false when it did not all go.
bool ptyType(int master, const std::string& text);
