// Self-extracting archives: a DOS or Windows program (.EXE, .COM) with an LZH,
// LArc, PMarc or ZIP archive after its code. Every program is a candidate, so
// the test that tells one from a plain program reads only the first
// SFX_PROBE_BYTES of the file and the last SFX_TAIL_BYTES (a ZIP's end
// record); shared by zek (which probes before it lists) and its archiver.
#pragma once

#include <cstddef>
#include <cstring>

inline constexpr size_t SFX_PROBE_BYTES = 4096;
inline constexpr size_t SFX_TAIL_BYTES = 22;

// An LZH-family header at p ("-lh?-", "-lz4-", "-lz5-", "-lzs-", "-pm0-" to
// "-pm2-" at offset 2, a header level of 0 to 3): the self-extractors of LHA,
// LHarc, LArc and PMarc put their archive a few KiB into the program.
inline bool sfxLzhHeaderAt(const unsigned char* p, size_t left)
{
    if (left < 22 || p[2] != '-' || p[6] != '-') return false;
    bool method = (p[3] == 'l' && p[4] == 'h') || (p[3] == 'l' && p[4] == 'z' && strchr("45s", p[5]) && p[5]) ||
                  (p[3] == 'p' && p[4] == 'm' && p[5] >= '0' && p[5] <= '2');
    return method && p[20] <= 3;
}

// Whether a program whose first bytes are `head` (len of them) and whose
// last SFX_TAIL_BYTES are `tail` (null when not read) carries an archive: an
// LZH-family header, a ZIP local header or a self-extractor's name for
// itself ("LHA's SFX", "LHarc's SFX", "SFX by LARC", "PMsfx", "PKSFX"; the
// Windows ones put their archive further on) in the head, or a ZIP end
// record without a comment at the very end.
inline bool carriesArchive(const unsigned char* head, size_t len, const unsigned char* tail)
{
    // memchr for the rarer byte of each text keeps it to a few passes over
    // the head at memory speed.
    const unsigned char* end = head + len;
    for (const unsigned char* p = head; (p = static_cast<const unsigned char*>(memchr(p, '-', static_cast<size_t>(end - p)))); ++p)
        if (p >= head + 2 && sfxLzhHeaderAt(p - 2, static_cast<size_t>(end - (p - 2)))) return true;
    for (const unsigned char* p = head + 1; p + 2 < end; ++p) {
        p = static_cast<const unsigned char*>(memchr(p, 'K', static_cast<size_t>(end - 2 - p)));
        if (!p) break;
        if (p[-1] == 'P' && p[1] == 3 && p[2] == 4) return true;
    }
    for (const unsigned char* p = head + 1; p + 1 < end; ++p) {
        p = static_cast<const unsigned char*>(memchr(p, 'F', static_cast<size_t>(end - 1 - p)));
        if (!p) break;
        if (p[-1] == 'S' && p[1] == 'X') return true;
    }
    for (const unsigned char* p = head + 1; p + 1 < end; ++p) {
        p = static_cast<const unsigned char*>(memchr(p, 'f', static_cast<size_t>(end - 1 - p)));
        if (!p) break;
        if (p[-1] == 's' && p[1] == 'x') return true;
    }
    return tail && memcmp(tail, "PK\5\6", 4) == 0 && tail[20] == 0 && tail[21] == 0;
}
