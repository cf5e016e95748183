// Host codeset names, one list for the program and its archiver, so both
// convert names the same way under any locale.
#pragma once

#include <strings.h>

// A C or POSIX locale (plain ASCII) counts as UTF-8.
inline bool isAsciiCodeset(const char* codeset)
{
    return !codeset || !*codeset || strcasecmp(codeset, "ANSI_X3.4-1968") == 0 ||
           strcasecmp(codeset, "ASCII") == 0 || strcasecmp(codeset, "US-ASCII") == 0;
}

// A codeset of the Shift_JIS family: CP932 bytes are already the host's.
inline bool isShiftJisFamily(const char* codeset)
{
    static const char* const NAMES[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS",     "CP932",          "WINDOWS-31J",
                                        "MS932",     "MS_KANJI",  "CSSHIFTJIS", "SHIFT_JISX0213", "IBM-943"};
    if (!codeset) return false;
    for (const char* name : NAMES)
        if (strcasecmp(codeset, name) == 0) return true;
    return false;
}

// The codeset names are converted to and from, given the locale's
// (nl_langinfo(CODESET)): a plain ASCII locale's counts as UTF-8.
inline const char* conversionCodeset(const char* codeset) { return isAsciiCodeset(codeset) ? "UTF-8" : codeset; }

// A UTF-8 host, a plain ASCII locale included.
inline bool isUtf8Codeset(const char* codeset)
{
    const char* name = conversionCodeset(codeset);
    return strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0;
}
