// The terminal renderer, exposed so that tests can drive it without a terminal.
#pragma once

#include <string>

// The bytes that bring a terminal of `columns` x `rows` from what it shows to
// the cell model; afterwards it counts as showing the model.
std::string terminalRender(int columns, int rows);
// The terminal's contents are unknown: the next render draws every cell.
void terminalForget();
