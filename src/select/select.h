// The selection screen.
#pragma once

#include "core/selection.h"

// The list is drawn by position in the list as shown: the whole store, or
// the entries a filter leaves, each under its own number.
void drawPathLine(int position);
void drawPage(int first);
void drawPlainEntry(int position);
void drawCurrentEntry(int position);
void runSelection();

// The filter: words that every entry shown holds (ASCII case ignored,
// double-byte characters whole), typed after '/'.
enum { FILTER_SIZE = 128 };      // the line editor needs 81 bytes
extern char listFilter[FILTER_SIZE];
void resetListFilter();           // no filter (resetState calls it)
// Narrows the list to the entries that hold listFilter's words; a filter of
// blanks only narrows nothing.
void applyListFilter();
int listFiltered();               // a filter narrows the list
int shownCount();                 // entries in the list as shown
int shownEntry(int position);     // the store index shown at `position`
int shownPosition(int index);     // the position of store index `index`, or -1
// Whether `entry` holds every word of `filter`.
int entryHoldsFilter(const char* entry, const char* filter);
