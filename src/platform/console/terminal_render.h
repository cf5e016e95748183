// The terminal renderer: the cell model's differences from what the terminal
// shows, as bytes. Pure (no I/O), so tests drive it without a terminal.
#pragma once

#include <string>

// The bytes that bring a terminal of `columns` x `rows` from what it shows to
// the cell model; afterwards it counts as showing the model.
std::string terminalRender(int columns, int rows);
// The terminal's contents are unknown: the next render draws every cell.
void terminalForget();
// The terminal shows what the model does not know (a command's output) with
// its cursor at screen cell (x, y): the model's cursor goes there (inside the
// window), and until the window is set or cleared, or terminalForget, only
// what the model changes is drawn; the window's scrolls scroll the terminal.
void terminalKeep(int x, int y);
// Colours drawn (the default) or not (NO_COLOR): without them, an attribute
// with a background colour, or the PC-98 reverse bit, is reverse video.
void terminalRenderColours(bool on);
bool terminalKept();
// The row where the shell goes on after the program, on a terminal of `rows`
// rows: the one below the lowest row shown with anything on it (and below the
// cursor while a command's output is kept). Usable in a signal handler.
int terminalRowBelowDrawn(int rows);
