// Which files are searched inside: a name that holds "." and one of the
// archive extensions. LZH archives always were; disk images, CD images and
// ZIP archives are too, since the archiver reads them as well. ZEK_ARCHIVES
// (extensions separated by commas, blanks or colons) narrows or widens the
// list ("+EXE COM" adds to it); "LZH" alone is the LZH-only search.
#include <strings.h>

#include <cstring>
#include <initializer_list>

#include "core/container_kinds.h"
#include "core/self_extract.h"
#include "search/search.h"

namespace {

enum { MAX_KINDS = 96, EXT_MAX = 8 };

void addKind(const char* ext, size_t length);

char kinds[MAX_KINDS][EXT_MAX + 1];
// The extensions zek always knew match where they begin (".LZH" in
// "GAME.LZH1"), as they always did; the others only as a whole part of the
// name (".Z" in "DATA.Z" or "DATA.Z.OLD", not in "DATA.ZOO").
int wholePart[MAX_KINDS];
int kindCount;

int isFirstKind(const char* ext)
{
    if (strcmp(ext, "LZH") == 0) return 1;
    for (int i = 0; i < DISK_IMAGE_FIRST_KINDS; ++i)
        if (strcmp(ext, DISK_IMAGE_EXTENSIONS[i]) == 0) return 1;
    for (const char* const* list : {ISO_EXTENSIONS, ZIP_EXTENSIONS})
        for (const char* const* e = list; *e; ++e)
            if (strcmp(ext, *e) == 0) return 1;
    return 0;
}
int kindsLoaded;   // read at start-up; at first use for a walk started otherwise

void addKind(const char* ext, size_t length)
{
    if (length == 0 || length > EXT_MAX || kindCount >= MAX_KINDS) return;
    memcpy(kinds[kindCount], ext, length);
    kinds[kindCount][length] = '\0';
    upcaseSjis(kinds[kindCount]);
    wholePart[kindCount] = !isFirstKind(kinds[kindCount]);
    ++kindCount;
}

// A kind's name ("DISK", "SFX", in any case) adds its extensions; anything
// else is an extension.
void addNamedKind(const char* word, size_t length)
{
    for (const ContainerKindName& k : CONTAINER_KIND_NAMES)
        if (strlen(k.name) == length && strncasecmp(word, k.name, length) == 0) {
            for (const char* const* e = k.extensions; *e; ++e) addKind(*e, strlen(*e));
            return;
        }
    addKind(word, length);
}

// `at` follows a '.': the extension `ext` starts there (exactly, or ignoring
// the case of ASCII letters).
int extensionAt(const char* at, const char* ext, int ignoreCase)
{
    size_t length = strlen(ext);
    if (strnlen(at, length) < length) return 0;
    return ignoreCase ? sameIgnoringCaseSjis(at, length, ext, length) : memcmp(at, ext, length) == 0;
}

// A '.' is never the second byte of a double-byte character, so the test
// cannot start inside one.
int holdsKind(const char* name, int ignoreCase)
{
    if (!kindsLoaded) loadArchiveKinds();
    for (const char* p = strchr(name, '.'); p; p = strchr(p + 1, '.'))
        for (int k = 0; k < kindCount; ++k)
            if (extensionAt(p + 1, kinds[k], ignoreCase)) {
                char after = p[1 + strlen(kinds[k])];
                if (!wholePart[k] || after == '\0' || after == '.') return 1;
            }
    return 0;
}

}  // namespace

void loadArchiveKinds()
{
    kindsLoaded = 1;
    kindCount = 0;
    const char* setting = dosGetEnv("ZEK_ARCHIVES");
    // Unset, every kind; "+EXE COM" is every kind and those.
    const char* p = setting;
    while (p && *p == ' ') ++p;
    if (!p || *p == '+') {
        for (const char* const* list : CONTAINER_EXTENSIONS)
            for (const char* const* kind = list; *kind; ++kind) addKind(*kind, strlen(*kind));
        if (!p) return;
        ++p;
    }
    while (*p) {
        while (*p == ',' || *p == ' ' || *p == ':' || *p == ';' || *p == '.') ++p;
        const char* start = p;
        while (*p && *p != ',' && *p != ' ' && *p != ':' && *p != ';' && *p != '.') ++p;
        addNamedKind(start, static_cast<size_t>(p - start));
    }
}

// Disk names keep the host's case, and so do the members of containers made
// on other systems (small.zip in a ZIP, game.fdi on a Joliet CD), so both
// tests ignore the case of letters.
int isArchiveFile(const char* name) { return holdsKind(name, 1); }
int isArchiveMember(const char* member) { return holdsKind(member, 1); }

int isProgramName(const char* name)
{
    const char* dot = strrchr(name, '.');
    if (!dot) return 0;
    for (const char* const* e = PROGRAM_EXTENSIONS; *e; ++e)
        if (extensionAt(dot + 1, *e, 1) && dot[1 + strlen(*e)] == '\0') return 1;
    return 0;
}

int carriesArchiveFile(const char* path)
{
    unsigned char head[SFX_PROBE_BYTES], tail[SFX_TAIL_BYTES];
    long got = dosReadEnds(path, head, sizeof head, tail, sizeof tail);
    if (got <= 0) return 0;
    return carriesArchive(head, static_cast<size_t>(got), got >= static_cast<long>(sizeof tail) ? tail : nullptr);
}
