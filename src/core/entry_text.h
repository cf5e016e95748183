// Entry texts: the components of a found entry, separated by '>' (the
// directory or archive, then each archive inside it, then the member).
#pragma once

#include <cstddef>
#include <cstring>

// The component at or after `at`, runs of '>' skipped, and its `length`;
// nullptr when no component is left.
inline const char* nextComponent(const char* at, size_t* length)
{
    while (*at == '>') at++;
    if (*at == '\0') return nullptr;
    const char* end = strchr(at, '>');
    *length = end ? static_cast<size_t>(end - at) : strlen(at);
    return at;
}
