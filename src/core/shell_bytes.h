// Which bytes of a name a POSIX shell line may hold as they are: the command
// writes a name bare or inside a template's quotes only when every byte is one
// of these, and the platform checks the host spelling by the same set.
#pragma once

#include <cstring>

// Bytes a shell takes literally outside quotes: letters, digits and "._-+,@%=".
inline bool isPlainNameByte(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && strchr("._-+,@%=", c) != nullptr;
}

// Bytes that may stand between a template's own quotes: the plain ones, blanks
// and every non-ASCII byte.
inline bool isQuoteSafeByte(unsigned char c) { return c >= 0x80 || c == ' ' || isPlainNameByte(c); }
