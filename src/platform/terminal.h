// The terminal renderer, exposed so that tests can drive it without a terminal.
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
bool terminalKept();
