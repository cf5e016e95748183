// Shift-JIS texts as every module walks them: which byte starts a double-byte
// character, which may follow it, and where a text can be cut without
// splitting one. Paths, names, patterns and screen texts all follow this one
// rule, and so do the archiver's member names, so a name the search takes
// apart is taken apart the same way by the drives, the screens and zek-lha.
#pragma once

#include <cstddef>

// A lead byte protects the byte after it. 0xFD and 0xFE count as lead bytes;
// 0x80, 0xFF and the half-width katakana 0xA0-0xDF do not.
inline bool isLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFE);
}

// A byte that can complete a double-byte character: 0x40-0x7E and 0x80-0xFC.
// Where a lead byte is followed by anything else (a control, a blank, '>'),
// it stands alone; the screen and the archiver's names pair bytes this way.
inline bool isTrailByte(unsigned char byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// The bytes of the character at text[at]: 2 for a lead byte with a byte
// behind it, else 1 (a lead byte before the terminating zero stands alone).
inline size_t sjisCharWidth(const char* text, size_t at)
{
    return isLeadByte(static_cast<unsigned char>(text[at])) && text[at + 1] != '\0' ? 2 : 1;
}

// How many of the `length` bytes of `text` fit in `limit` without ending
// inside a double-byte character.
inline size_t sjisCut(const char* text, size_t length, size_t limit)
{
    if (length <= limit) return length;
    size_t at = 0;
    while (at < limit && text[at] != '\0') {
        size_t step = sjisCharWidth(text, at);
        if (at + step > limit) break;
        at += step;
    }
    return at;
}

// The one case rule of names: an ASCII letter upper-cased, any other byte
// as it is. Callers apply it outside double-byte characters only.
inline unsigned char upcaseAsciiByte(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c; }

// Upper-cases the ASCII letters of the `length` bytes at `text`, never the
// second byte of a double-byte character (a lead byte at the end stands alone).
inline void upcaseSjis(char* text, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (isLeadByte(c) && i + 1 < length)
            i++;
        else
            text[i] = static_cast<char>(upcaseAsciiByte(c));
    }
}

// The same up to the terminating zero.
inline void upcaseSjis(char* text)
{
    for (size_t i = 0; text[i]; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (isLeadByte(c)) {
            if (text[i + 1] == '\0') return;
            i++;
        } else {
            text[i] = static_cast<char>(upcaseAsciiByte(c));
        }
    }
}

// Whether two texts are equal once both are upper-cased as upcaseSjis does.
inline bool sameIgnoringCaseSjis(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength) return false;
    for (size_t i = 0; i < aLength; i++) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (isLeadByte(y) && i + 1 < bLength) {
            // Equal lead bytes protect the same trail byte in both.
            if (x != y || a[i + 1] != b[i + 1]) return false;
            i++;
            continue;
        }
        if (upcaseAsciiByte(x) != upcaseAsciiByte(y)) return false;
    }
    return true;
}
