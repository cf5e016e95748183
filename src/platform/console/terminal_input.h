// Keys from the terminal: read from standard input, decoded, queued; a cursor
// position report asked for is taken out of them.
#pragma once

// A fresh queue and decoder for the host charset (`utf8`), with the key
// sequences terminfo knows for this terminal.
void terminalInputStart(bool utf8);
// Reads what the terminal has sent, waiting at most `timeoutMs` (-1: until
// something comes). A lone Esc becomes the Esc key when nothing follows it in time.
void terminalInputRead(int timeoutMs);
bool terminalInputHasKey();          // a decoded key is queued
int terminalInputNextKey();          // the first queued key, taken off the queue
bool terminalInputEscWaiting();      // an unfinished sequence waits for its rest or its timeout
bool terminalInputEscTyped();        // an Esc key is among those decoded and not yet taken
// Discards the keys that have come; one whose first bytes have come is
// discarded whole when its rest comes.
void terminalInputDiscard();
// A child had the terminal: what was half read before belongs to nobody now.
void terminalInputForgetPending();
// Where the terminal's cursor is, asked of the terminal; false when it does
// not answer in time. Keys typed meanwhile are kept.
bool terminalInputAskCursor(int* x, int* y);
