// Line files, for the signal handlers of the consoles.
#pragma once

// Writes out the whole lines an open line file holds, once; for a signal
// that ends the program (async-signal-safe).
void lineFilesOnSignal();
