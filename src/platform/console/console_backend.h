// Between the console backends and the rest of the platform layer.
#pragma once

bool consoleCommandOutputInModel();   // a command's output goes into the model, not to a terminal
void consoleEnding(int code);         // the program ends: the console's last word (may not return)
void consoleFlush();        // send the model's differences to the terminal now
void consoleHandOver();     // before a child runs: flush, normal terminal mode, normal cursor
void consoleTakeBack();     // after it: raw mode again, repaint from the model
void consoleShutdown();     // at exit: flush and restore the terminal (modes, cursor, colours)
// While a child runs without the terminal: the descriptor on which keys come
// (-1: none), and reading what has come, as it comes.
int consoleInputFd();
void consoleTakeInput();
// An Esc is among the keys read and not yet taken.
bool consoleEscapeTyped();
