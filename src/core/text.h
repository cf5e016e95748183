// Texts in fixed-size buffers: copied and appended, always terminated,
// cut when they do not fit.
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
