// Line files, for the signal handlers of the consoles.
#pragma once

// Writes out the whole lines an open line file holds, once; for a signal
// that ends the program (async-signal-safe).
void lineFilesOnSignal();

// The lines gathered reach the file whatever ends the program: every ending
// signal that nothing else handles writes them out first, and a file-size
// limit makes a write fail instead of ending the program.
void lineFilesCatchSignals();
