// Texts in fixed-size buffers: copied and appended, always terminated,
// cut when they do not fit; joined; searched from the end; and lists, texts
// split at a delimiter.
#pragma once

#include <cstddef>
#include <cstring>

// Copies at most size - 1 bytes of `from` (a null text counts as empty).
inline void copyText(char* to, const char* from, size_t size)
{
    if (!from) from = "";
    size_t n = strlen(from);
    if (n >= size) n = size - 1;
    memcpy(to, from, n);
    to[n] = '\0';
}

// Appends `from`, keeping the whole within `size` bytes of `to`.
inline void appendText(char* to, const char* from, size_t size)
{
    size_t used = strlen(to);
    if (used < size) copyText(to + used, from, size - used);
}

// The piece of a list at `at`: its bytes up to the next `delimiter` or the
// end, an empty piece included, and its `length`. Returns where the piece
// after it starts; nullptr when this was the last.
inline const char* takePiece(const char* at, char delimiter, size_t* length)
{
    const char* end = strchr(at, delimiter);
    *length = end ? static_cast<size_t>(end - at) : strlen(at);
    return end ? end + 1 : nullptr;
}

// The next non-empty token of a list (runs of `delimiter` skipped) and its
// `length`; nullptr when none is left. `*at` moves on past the token.
inline const char* nextToken(const char** at, char delimiter, size_t* length)
{
    for (const char* p = *at; p;) {
        const char* piece = p;
        p = takePiece(piece, delimiter, length);
        if (*length) {
            *at = piece + *length;
            return piece;
        }
    }
    *at = *at + strlen(*at);
    return nullptr;
}

// A token as a text of its own in `to`, cut to `size` - 1 bytes; false when
// it was cut.
inline bool copyToken(char* to, size_t size, const char* token, size_t length)
{
    size_t n = length < size ? length : size - 1;
    memcpy(to, token, n);
    to[n] = '\0';
    return n == length;
}

// `a`, `b` and `c` one after the other in `out`; false, and `out` untouched,
// when they do not fit in `size` bytes.
inline bool joinText(char* out, size_t size, const char* a, const char* b, const char* c = "")
{
    size_t la = strlen(a), lb = strlen(b), lc = strlen(c);
    if (la + lb + lc >= size) return false;
    memmove(out, a, la);
    memmove(out + la, b, lb);
    memmove(out + la + lb, c, lc + 1);
    return true;
}

// The last `byte` among the `length` bytes at `text`, or nullptr.
inline const char* findLast(const char* text, char byte, size_t length)
{
#ifdef __GLIBC__
    return static_cast<const char*>(memrchr(text, byte, length));
#else
    while (length > 0)
        if (text[--length] == byte) return text + length;
    return nullptr;
#endif
}
