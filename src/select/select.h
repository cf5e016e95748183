// The selection screen.
#pragma once

// The deepest component of an entry the selection can choose (chainLevel 1..5).
enum { MAX_CHAIN_LEVEL = 5 };

void drawPathLine(int index);
void drawPage(int first);
void drawPlainEntry(int index);
void drawCurrentEntry(int index);
void runSelection();
