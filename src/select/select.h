// The selection screen.
#pragma once

void drawPathLine(int index);
void drawPage(int first);
void drawPlainEntry(int index);
void drawCurrentEntry(int index);
void runSelection();
