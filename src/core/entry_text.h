// Entry texts: the components of a found entry, separated by '>' (the
// directory or archive, then each archive inside it, then the member). '>' is
// never a Shift-JIS trail byte, so it separates wherever it stands. Every
// reader of entries goes through these; what a caller does with an empty
// component or the blanks that fill one to its column is its own choice,
// made where it calls.
#pragma once

#include <cstddef>

#include "core/text.h"

// The width blanks fill a component to: a disk name (up to 12 bytes) in the
// first column, and each archive of the chain behind it.
enum { COMPONENT_COLUMNS = 13 };

// The component at `at` and its `length`, an empty one (">>", a leading or a
// trailing '>') included; returns where the next one starts, nullptr after
// the last.
inline const char* takeComponent(const char* at, size_t* length) { return takePiece(at, '>', length); }

// The non-empty component at or after `at`, runs of '>' skipped, and its
// `length`; nullptr when no component is left.
inline const char* nextComponent(const char* at, size_t* length) { return nextToken(&at, '>', length); }

// Component `n` (from 1) of `text`, empty ones counted, and its `length`;
// nullptr when the text has fewer.
inline const char* componentAt(const char* text, int n, size_t* length)
{
    const char* piece = text;
    for (int k = 1; piece; k++) {
        const char* next = takeComponent(piece, length);
        if (k == n) return piece;
        piece = next;
    }
    return nullptr;
}

// The length of a component without the blanks that fill it to its column.
inline size_t withoutFillingBlanks(const char* component, size_t length)
{
    while (length > 0 && component[length - 1] == ' ') length--;
    return length;
}
