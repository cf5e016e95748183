// The selection screen.
#pragma once

#include "core/selection.h"

void drawPathLine(int index);
void drawPage(int first);
void drawPlainEntry(int index);
// Clamps selection.chainLevel to the entry's component count, then draws the bar.
void drawCurrentEntry(int index);
void runSelection();
