// Enumeration internals shared with the start-up.
#pragma once

// Forgets the mount table; it is read again by the next enumeration.
void enumerateReset();

#include <string>

// The host name of the entry delivered last, when it lies in `hostDir` and
// `cp932Name` is its delivered name and it still exists: so a name the
// enumeration gave resolves back to that very entry, a raw Shift-JIS one
// never to its converted twin.
bool deliveredHostName(const std::string& hostDir, const std::string& cp932Name, std::string* hostName);
