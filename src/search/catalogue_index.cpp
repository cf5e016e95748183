// The catalogue's index, kept beside it (ZEK.DAT gets ZEK.IDX): the entry
// lines sorted by the first bytes of the name they are tested by, and where
// the directory lines stand. It is made for one size and time of change of
// the catalogue and used only while the catalogue still has them; the
// catalogue itself is never touched. The lines it names are read and tested
// as the scan would test them, in file order, so the results are the scan's.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/run_state.h"
#include "platform/platform.h"
#include "search/catalogue.h"
#include "search/search.h"

namespace {

// The file, in 64-bit words of the host's byte order:
//   header: magic, byte order, catalogue size, seconds, nanoseconds,
//           entry count, directory count, flags
//   directories: (offset << 1) | 1 when the line leaves no directory in force,
//                for every line that changes the directory, in file order
//   entries: (key, offset of the line), sorted by key, then offset
const char MAGIC[8] = {'Z', 'E', 'K', 'I', 'D', 'X', '0', '1'};
const uint64_t ORDER_MARK = 0x0102030405060708ull;
enum {
    HEADER_WORDS = 8,
    FLAG_SCAN_ONLY = 1,        // the catalogue holds a Ctrl-Z: it is always scanned
    LINE_PEEK = 512,           // the first read of a line
    LINE_MAX = 64 * 1024 + 1,  // the longest line the scan takes, and its '\n'
};

struct IndexEntry {
    uint64_t key, offset;
};

bool entryBefore(const IndexEntry& a, const IndexEntry& b) { return a.key != b.key ? a.key < b.key : a.offset < b.offset; }

struct IndexView {
    const char* data;
    size_t size;
    uint64_t datSize, entryCount, dirCount, flags;
    long long seconds, nanoseconds;
    const uint64_t* dirs;
    const IndexEntry* entries;
};

// The index beside `datPath`: its last part's extension becomes ".IDX".
int indexPathFor(const char* datPath, char* out, size_t size, char last = 'X')
{
    size_t length = strlen(datPath);
    size_t nameAt = 0;
    for (size_t i = 0; i < length; i++)
        if (datPath[i] == '\\' || datPath[i] == '/' || datPath[i] == ':') nameAt = i + 1;
    const char* dot = strrchr(datPath + nameAt, '.');
    size_t stem = dot ? static_cast<size_t>(dot - datPath) : length;
    if (stem == nameAt || stem + 5 > size) return -1;
    memcpy(out, datPath, stem);
    memcpy(out + stem, ".IDX", 5);
    out[stem + 3] = last;
    return strcmp(out, datPath) == 0 ? -1 : 0;
}

void unmapIndex(IndexView* view)
{
    dosUnmapFile(view->data, view->size);
    view->data = nullptr;
}

// Maps the index and checks that its parts fit the file and the catalogue.
bool mapIndex(const char* path, IndexView* view)
{
    view->data = dosMapFile(path, &view->size);
    if (!view->data) return false;
    uint64_t header[HEADER_WORDS];
    bool fits = view->size >= sizeof header;
    if (fits) {
        memcpy(header, view->data, sizeof header);
        fits = memcmp(&header[0], MAGIC, 8) == 0 && header[1] == ORDER_MARK;
    }
    if (fits) {
        view->datSize = header[2];
        view->seconds = static_cast<long long>(header[3]);
        view->nanoseconds = static_cast<long long>(header[4]);
        view->entryCount = header[5];
        view->dirCount = header[6];
        view->flags = header[7];
        uint64_t words = (view->size - sizeof header) / 8;
        fits = view->size % 8 == 0 && view->dirCount <= words && view->entryCount <= (words - view->dirCount) / 2 &&
               view->dirCount + 2 * view->entryCount == words;
    }
    if (!fits) {
        unmapIndex(view);
        return false;
    }
    view->dirs = reinterpret_cast<const uint64_t*>(view->data + sizeof header);
    view->entries = reinterpret_cast<const IndexEntry*>(view->dirs + view->dirCount);
    return true;
}

bool madeFor(const IndexView& view, const DosStamp& stamp)
{
    return view.datSize == stamp.size && view.seconds == stamp.seconds && view.nanoseconds == stamp.nanoseconds;
}

// ------------------------------------------------------------ reading

char lineRead[LINE_MAX];

// The raw line at `offset`, without its '\n'; a line longer than the scan
// takes comes back longer than any line is read.
const char* lineAt(DosFile* dat, uint64_t offset, uint64_t datSize, size_t* length)
{
    if (offset >= datSize) {
        *length = 0;
        return lineRead;
    }
    long got = dosReadAt(dat, offset, lineRead, LINE_PEEK);
    if (got < 0) got = 0;
    const char* nl = static_cast<const char*>(memchr(lineRead, '\n', static_cast<size_t>(got)));
    if (!nl && got == LINE_PEEK) {
        long more = dosReadAt(dat, offset + LINE_PEEK, lineRead + LINE_PEEK, LINE_MAX - LINE_PEEK);
        if (more > 0) got += more;
        nl = static_cast<const char*>(memchr(lineRead, '\n', static_cast<size_t>(got)));
    }
    *length = nl ? static_cast<size_t>(nl - lineRead) : static_cast<size_t>(got);
    return lineRead;
}

// The fixed first bytes of a name pattern, as the top of a key; 0 when the
// pattern's first byte is not fixed.
size_t fixedPrefix(const PartPattern& pattern, uint64_t* prefix)
{
    size_t n = 0;
    uint64_t key = 0;
    for (; n < KEY_BYTES; n++) {
        unsigned char b = static_cast<unsigned char>(pattern.bytes >> (8 * n));
        unsigned char m = static_cast<unsigned char>(pattern.mask >> (8 * n));
        if (m != 0xFF || b == 0) break;
        key |= static_cast<uint64_t>(b) << (8 * (KEY_BYTES - 1 - n));
    }
    *prefix = key;
    return n;
}

uint64_t* candidates;
size_t candidateCount;

// The catalogue and its index while the lines it names are read; a run that
// ends in the middle leaves them to the reset.
DosFile* indexedDat;
IndexView indexView;

// The offsets of the lines whose key starts as a name pattern does, in file
// order; false when some pattern has no fixed start or too many lines would
// be read one by one (a scan is quicker then).
bool collectCandidates(const IndexView& view)
{
    candidateCount = 0;
    CompiledPatterns patterns = compiledPatterns();
    if (patterns.nameCount < 1) return false;
    size_t total = 0;
    const IndexEntry* begin = view.entries;
    const IndexEntry* end = view.entries + view.entryCount;
    const IndexEntry* from[PATTERN_MAX];
    const IndexEntry* to[PATTERN_MAX];
    for (int i = 0; i < patterns.nameCount; i++) {
        uint64_t prefix;
        size_t n = fixedPrefix(patterns.names[i], &prefix);
        if (n == 0) return false;
        uint64_t low = prefix, high = prefix | (n == KEY_BYTES ? 0 : ~0ull >> (8 * n));
        from[i] = std::lower_bound(begin, end, low, [](const IndexEntry& e, uint64_t k) { return e.key < k; });
        to[i] = std::upper_bound(from[i], end, high, [](uint64_t k, const IndexEntry& e) { return k < e.key; });
        total += static_cast<size_t>(to[i] - from[i]);
    }
    if (total > 4096 && total > view.entryCount / 16) return false;
    free(candidates);
    candidates = static_cast<uint64_t*>(malloc((total ? total : 1) * sizeof *candidates));
    if (!candidates) return false;
    for (int i = 0; i < patterns.nameCount; i++)
        for (const IndexEntry* e = from[i]; e < to[i]; e++) candidates[candidateCount++] = e->offset;
    std::sort(candidates, candidates + candidateCount);
    candidateCount = static_cast<size_t>(std::unique(candidates, candidates + candidateCount) - candidates);
    return true;
}

// The candidate lines, each under the directory line in force for it.
void readCandidates(DosFile* dat, const IndexView& view)
{
    const uint64_t* dirsEnd = view.dirs + view.dirCount;
    const uint64_t* inForce = nullptr;
    forgetCatalogueDirectory();
    for (size_t i = 0; i < candidateCount && RunState == RUN_OK; i++) {
        uint64_t offset = candidates[i];
        if (offset >= view.datSize) continue;
        const uint64_t* d = std::upper_bound(view.dirs, dirsEnd, offset << 1 | 1);
        const uint64_t* dir = d == view.dirs ? nullptr : d - 1;
        if (dir != inForce) {
            inForce = dir;
            size_t length;
            if (!dir || (*dir & 1)) {
                forgetCatalogueDirectory();
            } else {
                // Filed as a directory line: read as the scan reads it.
                const char* line = lineAt(dat, *dir >> 1, view.datSize, &length);
                forgetCatalogueDirectory();
                uint64_t unused;
                if (classifyCatalogueLine(line, length, &unused) == LINE_DIRECTORY) takeCatalogueLine(line, length);
            }
        }
        if (dir && (*dir >> 1) == offset) continue;   // a directory line itself
        size_t length;
        const char* line = lineAt(dat, offset, view.datSize, &length);
        takeCatalogueLine(line, length);
    }
}

// ------------------------------------------------------------ writing

IndexEntry* newEntries;
size_t newCount, newRoom;
uint64_t* newDirs;
size_t newDirCount, newDirRoom;
bool outOfRoom;

template <typename T>
void push(T** array, size_t* count, size_t* room, const T& value)
{
    if (outOfRoom) return;
    if (*count == *room) {
        size_t grown = *room ? *room * 2 : 4096;
        T* bigger = static_cast<T*>(realloc(*array, grown * sizeof(T)));
        if (!bigger) {
            outOfRoom = true;
            return;
        }
        *array = bigger;
        *room = grown;
    }
    (*array)[(*count)++] = value;
}

void indexLine(const char* raw, size_t length, unsigned long long offset)
{
    uint64_t key = 0;
    switch (classifyCatalogueLine(raw, length, &key)) {
    case LINE_DIRECTORY:
        push(&newDirs, &newDirCount, &newDirRoom, static_cast<uint64_t>(offset) << 1);
        break;
    case LINE_LOSES_DIRECTORY:
        push(&newDirs, &newDirCount, &newDirRoom, static_cast<uint64_t>(offset) << 1 | 1);
        break;
    case LINE_ENTRY:
        push(&newEntries, &newCount, &newRoom, IndexEntry{key, offset});
        break;
    default:
        break;
    }
}

bool writeWords(DosFile* out, const void* data, size_t bytes)
{
    return bytes == 0 || dosWrite(data, static_cast<long>(bytes), out) == static_cast<long>(bytes);
}

// The old index's entries and the new ones, merged in key order.
bool writeMerged(DosFile* out, const IndexEntry* a, size_t aCount, const IndexEntry* b, size_t bCount)
{
    enum { CHUNK = 4096 };
    static IndexEntry chunk[CHUNK];
    size_t n = 0;
    while (aCount || bCount) {
        bool fromA = aCount && (!bCount || !entryBefore(*b, *a));
        chunk[n++] = fromA ? *a++ : *b++;
        (fromA ? aCount : bCount)--;
        if (n == CHUNK) {
            if (!writeWords(out, chunk, sizeof chunk)) return false;
            n = 0;
        }
    }
    return writeWords(out, chunk, n * sizeof *chunk);
}

bool writeIndex(DosFile* out, const DosStamp& stamp, const IndexView* old, bool scanOnly)
{
    size_t oldDirs = old ? old->dirCount : 0, oldEntries = old ? old->entryCount : 0;
    if (scanOnly) oldDirs = oldEntries = newDirCount = newCount = 0;
    uint64_t header[HEADER_WORDS];
    memcpy(&header[0], MAGIC, 8);
    header[1] = ORDER_MARK;
    header[2] = stamp.size;
    header[3] = static_cast<uint64_t>(stamp.seconds);
    header[4] = static_cast<uint64_t>(stamp.nanoseconds);
    header[5] = oldEntries + newCount;
    header[6] = oldDirs + newDirCount;
    header[7] = scanOnly ? FLAG_SCAN_ONLY : 0;
    bool ok = writeWords(out, header, sizeof header) && writeWords(out, old ? old->dirs : nullptr, oldDirs * 8) &&
              writeWords(out, newDirs, newDirCount * 8) &&
              writeMerged(out, old ? old->entries : nullptr, oldEntries, newEntries, newCount);
    if (dosClose(out) != 0) ok = false;
    return ok;
}

void releaseNew()
{
    free(newEntries);
    free(newDirs);
    newEntries = nullptr;
    newDirs = nullptr;
    newCount = newRoom = newDirCount = newDirRoom = 0;
    outOfRoom = false;
}

}  // namespace

int searchCatalogueIndex(const char* datPath)
{
    char path[DOS_PATH_SIZE];
    if (indexPathFor(datPath, path, sizeof path, 'X') != 0) return 0;
    indexedDat = dosOpen(datPath, DOS_READ_BINARY);
    if (!indexedDat) return 0;
    DosStamp stamp;
    int used = 0;
    if (dosFileStampOf(indexedDat, &stamp) == 0 && mapIndex(path, &indexView)) {
        if (madeFor(indexView, stamp) && !(indexView.flags & FLAG_SCAN_ONLY) && collectCandidates(indexView)) {
            readCandidates(indexedDat, indexView);
            used = 1;
        }
        unmapIndex(&indexView);
    }
    dosClose(indexedDat);
    indexedDat = nullptr;
    return used;
}

void resetCatalogueIndex()
{
    if (indexView.data) unmapIndex(&indexView);
    if (indexedDat) dosClose(indexedDat);
    indexedDat = nullptr;
    free(candidates);
    candidates = nullptr;
    candidateCount = 0;
}

void updateCatalogueIndex(const char* datPath, const DosStamp* before)
{
    char path[DOS_PATH_SIZE], fresh[DOS_PATH_SIZE];
    if (indexPathFor(datPath, path, sizeof path, 'X') != 0) return;
    DosFile* dat = dosOpen(datPath, DOS_READ_BINARY);
    if (!dat) return;
    DosStamp now;
    IndexView old;
    bool haveOld = false;
    if (dosFileStampOf(dat, &now) != 0) {
        dosClose(dat);
        return;
    }
    // The lines it covers are still those it was made from when the file had
    // that size and time at the start of the run and only grew since, by
    // whole lines.
    if (before && mapIndex(path, &old)) {
        char lastByte = '\n';
        haveOld = madeFor(old, *before) && !(old.flags & FLAG_SCAN_ONLY) && old.datSize <= now.size &&
                  (old.datSize == 0 || (dosReadAt(dat, old.datSize - 1, &lastByte, 1) == 1 && lastByte == '\n'));
        if (!haveOld) unmapIndex(&old);
    }
    releaseNew();
    int ended = scanCatalogue(dat, haveOld ? old.datSize : 0, indexLine, 0);
    dosClose(dat);
    std::sort(newEntries, newEntries + newCount, entryBefore);
    DosFile* out = outOfRoom ? nullptr : dosCreateBeside(path, fresh, sizeof fresh);
    bool written = out && writeIndex(out, now, haveOld ? &old : nullptr, ended);
    if (haveOld) unmapIndex(&old);
    releaseNew();
    if (out && (!written || dosReplaceFile(fresh, path) != 0)) dosDeleteFile(fresh);
}
