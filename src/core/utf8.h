// UTF-8 as the program and its archiver accept it from the host: well-formed
// sequences only, so no overlong form (which could hide '/' or a control),
// no surrogate and nothing above U+10FFFF.
#pragma once

#include <cstddef>

// The bytes of the sequence a byte starts: 1 for ASCII, 2 to 4, or 0 for a
// byte that starts none (a continuation byte, C0, C1, F5-FF).
inline size_t utf8LeadLength(unsigned char byte)
{
    if (byte < 0x80) return 1;
    if (byte >= 0xC2 && byte <= 0xDF) return 2;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    if (byte >= 0xF0 && byte <= 0xF4) return 4;
    return 0;
}

// Whether `byte` may stand at place `at` (1 to 3) of a sequence that `lead`
// starts: a continuation byte, the second one narrowed after E0 and F0 (no
// overlong form), ED (no surrogate) and F4 (nothing above U+10FFFF).
inline bool utf8Continues(unsigned char lead, size_t at, unsigned char byte)
{
    unsigned char lo = 0x80, hi = 0xBF;
    if (at == 1) {
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    }
    return byte >= lo && byte <= hi;
}

// The length of the well-formed sequence at `text`, within `available`
// bytes; 0 when there is none.
inline size_t utf8SequenceLength(const char* text, size_t available)
{
    if (available == 0) return 0;
    unsigned char lead = static_cast<unsigned char>(text[0]);
    size_t n = utf8LeadLength(lead);
    if (n == 0 || n > available) return 0;
    for (size_t k = 1; k < n; k++)
        if (!utf8Continues(lead, k, static_cast<unsigned char>(text[k]))) return 0;
    return n;
}

// Whether the `length` bytes at `text` are well-formed UTF-8.
inline bool isUtf8(const char* text, size_t length)
{
    for (size_t at = 0; at < length;) {
        size_t n = utf8SequenceLength(text + at, length - at);
        if (n == 0) return false;
        at += n;
    }
    return true;
}
