// The catalogue's index, kept beside it (ZEK.DAT gets ZEK.IDX): the entry
// lines sorted by the first bytes of the name they are tested by, and where
// the directory lines stand. The catalogue itself is never touched. The index
// is a row of segments, each covering the lines of one stretch of the
// catalogue, so a W run appends a segment for what it appended; the newest
// segments are merged when they grow as large as the one before them. The
// last segment carries the size and time of change the catalogue had when it
// was written, and the index is used only while the catalogue still has
// them. It is read with positioned reads in small blocks (never mapped), so
// a file changed under a reader gives at worst a scan, and memory stays small
// whatever the size of the catalogue. The lines it names are read and tested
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
//   file header: magic, byte order
//   segments, each:
//     header: mark, first catalogue offset, catalogue size, seconds,
//             nanoseconds, entry count, directory count, flags, walked since
//             (when the walk that wrote its lines began, in nanoseconds of
//             the host's clock; 0 when not known)
//     directories: (offset << 1) | 1 when the line leaves no directory in
//                  force, for every line that changes the directory, in file order
//     entries: (key, offset of the line), sorted by key, then offset
//     entry fences: the key of every FENCE-th entry
//     directory fences: every FENCE-th directory word
const char MAGIC[8] = {'Z', 'E', 'K', 'I', 'D', 'X', '0', '3'};
const uint64_t ORDER_MARK = 0x0102030405060708ull;
const uint64_t SEGMENT_MARK = 0x5345474D454E5421ull;
enum {
    FILE_HEADER_WORDS = 2,
    SEGMENT_HEADER_WORDS = 9,
    FLAG_SCAN_ONLY = 1,        // the catalogue holds a Ctrl-Z: it is always scanned
    FENCE = 256,               // entries (directories) per block read
    SEGMENT_MAX = 256,         // the most an index holds (33M entries in chunks)
    SEGMENTS_KEPT = 16,        // an update that leaves more merges them all
    CHUNK_ENTRIES = 128 * 1024,   // entries sorted in memory at once (2 MiB)
    CHUNK_DIRS = 64 * 1024,
    CANDIDATE_MAX = 256 * 1024,   // lines read one by one at most (else a scan is quicker)
    LINE_PEEK = 512,           // the first read of a line
    LINE_MAX = 64 * 1024 + 1,  // the longest line the scan takes, and its '\n'
    WINDOW_SPAN = 128 * 1024,  // candidates this close are read together
    DIRECTORY_REACH = 4096,    // a directory line this far before its candidate is read with it
};

struct IndexEntry {
    uint64_t key, offset;
};

bool entryBefore(const IndexEntry& a, const IndexEntry& b) { return a.key != b.key ? a.key < b.key : a.offset < b.offset; }

uint64_t fencesFor(uint64_t count) { return (count + FENCE - 1) / FENCE; }

struct Segment {
    uint64_t at;   // where its header stands in the index
    uint64_t from, datSize, entryCount, dirCount, flags, walkedSince;
    long long seconds, nanoseconds;
    uint64_t dirsAt() const { return at + 8 * SEGMENT_HEADER_WORDS; }
    uint64_t entriesAt() const { return dirsAt() + 8 * dirCount; }
    uint64_t fencesAt() const { return entriesAt() + 16 * entryCount; }
    uint64_t end() const { return fencesAt() + 8 * (fencesFor(entryCount) + fencesFor(dirCount)); }
};

// The segments of an index that fit one after the other, from the start of
// the catalogue on; a segment cut short or out of place ends the row.
struct Layout {
    Segment segments[SEGMENT_MAX];
    int count;
    uint64_t validEnd;   // where the last whole segment ends
};

// A segment as its header words describe it (the mark is h[0]).
Segment segmentAt(uint64_t at, const uint64_t* h)
{
    Segment s;
    s.at = at;
    s.from = h[1];
    s.datSize = h[2];
    s.seconds = static_cast<long long>(h[3]);
    s.nanoseconds = static_cast<long long>(h[4]);
    s.entryCount = h[5];
    s.dirCount = h[6];
    s.flags = h[7];
    s.walkedSince = h[8];
    return s;
}

bool readWords(DosFile* file, uint64_t at, void* words, size_t bytes)
{
    return bytes == 0 || dosReadAt(file, at, words, static_cast<long>(bytes)) == static_cast<long>(bytes);
}

// False when the file is not an index of this kind at all.
bool readLayout(DosFile* idx, Layout* layout)
{
    layout->count = 0;
    layout->validEnd = 0;
    DosStamp stamp;
    uint64_t head[FILE_HEADER_WORDS];
    if (dosFileStampOf(idx, &stamp) != 0 || !readWords(idx, 0, head, sizeof head)) return false;
    if (memcmp(&head[0], MAGIC, 8) != 0 || head[1] != ORDER_MARK) return false;
    uint64_t at = sizeof head, size = stamp.size, covered = 0;
    layout->validEnd = at;
    while (layout->count < SEGMENT_MAX && at + 8 * SEGMENT_HEADER_WORDS <= size) {
        uint64_t h[SEGMENT_HEADER_WORDS];
        if (!readWords(idx, at, h, sizeof h)) break;
        Segment s = segmentAt(at, h);
        uint64_t room = (size - at) / 8;   // counts that could never fit are refused before any sum
        if (h[0] != SEGMENT_MARK || s.from != covered || s.datSize < s.from || s.entryCount > room / 2 ||
            s.dirCount > room || s.end() > size)
            break;
        layout->segments[layout->count++] = s;
        covered = s.datSize;
        at = layout->validEnd = s.end();
    }
    return true;
}

bool madeFor(const Segment& s, const DosStamp& stamp)
{
    return s.datSize == stamp.size && s.seconds == stamp.seconds && s.nanoseconds == stamp.nanoseconds;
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

// The open index while it is read; a run that ends in the middle leaves them
// to the reset.
DosFile* indexedDat;
DosFile* indexFile;
Layout layout;
uint64_t* fences;        // every segment's entry fences, then its directory fences
uint64_t* fencesOf[SEGMENT_MAX];
uint64_t* candidates;
uint64_t* candidateDirs;   // the directory word in force for each candidate
size_t candidateCount;
bool indexReadFailed;

IndexEntry entryBlock[FENCE];
uint64_t dirBlock[FENCE];
int dirBlockSegment = -1;
uint64_t dirBlockIndex;

void releaseReading()
{
    free(fences);
    fences = nullptr;
    free(candidates);
    candidates = nullptr;
    free(candidateDirs);
    candidateDirs = nullptr;
    candidateCount = 0;
    dirBlockSegment = -1;
}

bool readFences()
{
    uint64_t total = 0;
    for (int i = 0; i < layout.count; i++)
        total += fencesFor(layout.segments[i].entryCount) + fencesFor(layout.segments[i].dirCount);
    fences = static_cast<uint64_t*>(malloc((total ? total : 1) * 8));
    if (!fences) return false;
    uint64_t* p = fences;
    for (int i = 0; i < layout.count; i++) {
        const Segment& s = layout.segments[i];
        uint64_t n = fencesFor(s.entryCount) + fencesFor(s.dirCount);
        if (!readWords(indexFile, s.fencesAt(), p, n * 8)) return false;
        fencesOf[i] = p;
        p += n;
    }
    return true;
}

// The first entry of segment `s` whose key is not below `key` (`after`: above).
bool boundOf(int s, uint64_t key, bool after, uint64_t* index)
{
    const Segment& seg = layout.segments[s];
    const uint64_t* f = fencesOf[s];
    uint64_t nf = fencesFor(seg.entryCount);
    // The blocks whose first key lies before the bound: the bound is in the last of them.
    uint64_t before = after ? static_cast<uint64_t>(std::upper_bound(f, f + nf, key) - f)
                            : static_cast<uint64_t>(std::lower_bound(f, f + nf, key) - f);
    if (before == 0) {
        *index = 0;
        return true;
    }
    uint64_t block = before - 1, first = block * FENCE;
    uint64_t n = std::min<uint64_t>(FENCE, seg.entryCount - first);
    if (!readWords(indexFile, seg.entriesAt() + 16 * first, entryBlock, n * 16)) return false;
    const IndexEntry* e =
        after ? std::upper_bound(entryBlock, entryBlock + n, key, [](uint64_t k, const IndexEntry& x) { return k < x.key; })
              : std::lower_bound(entryBlock, entryBlock + n, key, [](const IndexEntry& x, uint64_t k) { return x.key < k; });
    *index = first + static_cast<uint64_t>(e - entryBlock);
    return true;
}

// The offsets of the lines whose key starts as a name pattern does, in file
// order; false when some pattern has no fixed start or too many lines would
// be read one by one (a scan is quicker then).
bool collectCandidates()
{
    candidateCount = 0;
    CompiledPatterns patterns = compiledPatterns();
    if (patterns.nameCount < 1) return false;
    uint64_t entryTotal = 0;
    for (int s = 0; s < layout.count; s++) entryTotal += layout.segments[s].entryCount;
    uint64_t lows[PATTERN_MAX], highs[PATTERN_MAX];
    for (int i = 0; i < patterns.nameCount; i++) {
        uint64_t prefix;
        size_t n = fixedPrefix(patterns.names[i], &prefix);
        if (n == 0) return false;
        lows[i] = prefix;
        highs[i] = prefix | (n == KEY_BYTES ? 0 : ~0ull >> (8 * n));
    }
    static uint64_t from[PATTERN_MAX][SEGMENT_MAX], to[PATTERN_MAX][SEGMENT_MAX];
    uint64_t total = 0;
    for (int i = 0; i < patterns.nameCount; i++)
        for (int s = 0; s < layout.count; s++) {
            if (!boundOf(s, lows[i], false, &from[i][s]) || !boundOf(s, highs[i], true, &to[i][s])) return false;
            if (to[i][s] < from[i][s]) to[i][s] = from[i][s];
            total += to[i][s] - from[i][s];
        }
    if (total > CANDIDATE_MAX || (total > 4096 && total > entryTotal / 16)) return false;
    candidates = static_cast<uint64_t*>(malloc((total ? total : 1) * sizeof *candidates));
    if (!candidates) return false;
    for (int i = 0; i < patterns.nameCount; i++)
        for (int s = 0; s < layout.count; s++)
            for (uint64_t k = from[i][s]; k < to[i][s];) {
                uint64_t n = std::min<uint64_t>(FENCE, to[i][s] - k);
                if (!readWords(indexFile, layout.segments[s].entriesAt() + 16 * k, entryBlock, n * 16)) return false;
                for (uint64_t j = 0; j < n; j++) candidates[candidateCount++] = entryBlock[j].offset;
                k += n;
            }
    std::sort(candidates, candidates + candidateCount);
    candidateCount = static_cast<size_t>(std::unique(candidates, candidates + candidateCount) - candidates);
    return true;
}

enum : uint64_t { NO_DIRECTORY = ~0ull };

// The last directory word of segment `s` at or before `target`, or NO_DIRECTORY.
uint64_t directoryIn(int s, uint64_t target)
{
    const Segment& seg = layout.segments[s];
    const uint64_t* f = fencesOf[s] + fencesFor(seg.entryCount);
    uint64_t nf = fencesFor(seg.dirCount);
    uint64_t upTo = static_cast<uint64_t>(std::upper_bound(f, f + nf, target) - f);
    if (upTo == 0) return NO_DIRECTORY;
    uint64_t block = upTo - 1, first = block * FENCE;
    uint64_t n = std::min<uint64_t>(FENCE, seg.dirCount - first);
    if (dirBlockSegment != s || dirBlockIndex != block) {
        dirBlockSegment = -1;
        if (!readWords(indexFile, seg.dirsAt() + 8 * first, dirBlock, n * 8)) {
            indexReadFailed = true;
            return NO_DIRECTORY;
        }
        dirBlockSegment = s;
        dirBlockIndex = block;
    }
    const uint64_t* d = std::upper_bound(dirBlock, dirBlock + n, target);
    return d == dirBlock ? NO_DIRECTORY : d[-1];
}

// The directory word in force for the line at `offset`: the last directory
// line before it, in its segment or an earlier one.
uint64_t directoryFor(uint64_t offset)
{
    int s = layout.count - 1;
    while (s > 0 && layout.segments[s].from > offset) s--;
    for (; s >= 0; s--) {
        const Segment& seg = layout.segments[s];
        uint64_t target = std::min(offset, seg.datSize) << 1 | 1;
        uint64_t d = seg.dirCount ? directoryIn(s, target) : NO_DIRECTORY;
        if (d != NO_DIRECTORY) return d;
    }
    return NO_DIRECTORY;
}

// The directory word in force for every candidate, read before anything is
// taken, so that an index cut short or changed under the run can only make it
// a scan, never lose lines or file them under another directory.
bool resolveDirectories()
{
    candidateDirs = static_cast<uint64_t*>(malloc((candidateCount ? candidateCount : 1) * sizeof *candidateDirs));
    if (!candidateDirs) return false;
    indexReadFailed = false;
    for (size_t i = 0; i < candidateCount && !indexReadFailed; i++) candidateDirs[i] = directoryFor(candidates[i]);
    return !indexReadFailed;
}

bool sameStamp(const DosStamp& a, const DosStamp& b)
{
    return a.size == b.size && a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}

// A stretch of the catalogue read at once: candidates that stand close
// together (a search with many matches) cost one read for many lines, not
// one each; a lone one costs a short read as before.
char window[WINDOW_SPAN + LINE_PEEK];
uint64_t windowFrom;
size_t windowGot;

// The raw line at `offset` when the window holds it whole (its '\n' where
// lineAt would find it), else as lineAt reads it.
const char* lineFrom(DosFile* dat, uint64_t offset, uint64_t datSize, size_t* length)
{
    if (offset < datSize && offset >= windowFrom && offset - windowFrom < windowGot) {
        size_t at = static_cast<size_t>(offset - windowFrom);
        size_t room = std::min<size_t>(windowGot - at, LINE_MAX);
        if (const char* nl = static_cast<const char*>(memchr(window + at, '\n', room))) {
            *length = static_cast<size_t>(nl - (window + at));
            return window + at;
        }
    }
    return lineAt(dat, offset, datSize, length);
}

// Reads the window for candidate `i` when it does not hold that line: from
// the candidate (or from its directory line when that stands just before)
// up to the last candidate that fits.
void fillWindow(DosFile* dat, size_t i, uint64_t dirLine)
{
    uint64_t offset = candidates[i];
    if (offset >= windowFrom && offset - windowFrom + LINE_PEEK <= windowGot) return;
    uint64_t from = dirLine < offset && offset - dirLine <= DIRECTORY_REACH ? dirLine : offset;
    size_t last = i;
    while (last + 1 < candidateCount && candidates[last + 1] - from < WINDOW_SPAN) last++;
    size_t want = static_cast<size_t>(candidates[last] - from) + LINE_PEEK;
    long got = dosReadAt(dat, from, window, static_cast<long>(want));
    windowFrom = from;
    windowGot = got > 0 ? static_cast<size_t>(got) : 0;
}

// The candidate lines, each under the directory line in force for it.
void readCandidates(DosFile* dat, uint64_t datSize)
{
    uint64_t inForce = NO_DIRECTORY;
    windowFrom = 0;
    windowGot = 0;
    forgetCatalogueDirectory();
    for (size_t i = 0; i < candidateCount && RunState == RUN_OK; i++) {
        uint64_t offset = candidates[i];
        if (offset >= datSize) continue;
        uint64_t dir = candidateDirs[i];
        bool dirLine = dir != inForce && dir != NO_DIRECTORY && !(dir & 1);
        fillWindow(dat, i, dirLine ? dir >> 1 : offset);
        if (dir != inForce) {
            inForce = dir;
            size_t length;
            if (!dirLine) {
                forgetCatalogueDirectory();
            } else {
                // Filed as a directory line: read as the scan reads it.
                const char* line = lineFrom(dat, dir >> 1, datSize, &length);
                forgetCatalogueDirectory();
                uint64_t unused;
                if (classifyCatalogueLine(line, length, &unused) == LINE_DIRECTORY) takeCatalogueLine(line, length);
            }
        }
        if (dir != NO_DIRECTORY && (dir >> 1) == offset) continue;   // a directory line itself
        size_t length;
        const char* line = lineFrom(dat, offset, datSize, &length);
        takeCatalogueLine(line, length);
    }
}

// ------------------------------------------------------------ writing

IndexEntry* newEntries;
uint64_t* newDirs;
size_t newCount, newDirCount;
uint64_t chunkFrom;        // the catalogue offset the gathered lines start at
uint64_t coverUpTo;        // lines from here on are not the index's (another writer's)
DosFile* growing;          // the index the segments go to
bool writeFailed;
Layout written;            // the segments as they are now
uint64_t chunkWalkedSince; // when the walk that wrote the lines being indexed began

bool writeWords(DosFile* out, const void* data, size_t bytes)
{
    return bytes == 0 || dosWrite(data, static_cast<long>(bytes), out) == static_cast<long>(bytes);
}

void segmentHeader(uint64_t* h, uint64_t from, uint64_t datSize, const DosStamp& stamp, uint64_t entries,
                   uint64_t dirs, uint64_t flags, uint64_t walkedSince)
{
    h[0] = SEGMENT_MARK;
    h[1] = from;
    h[2] = datSize;
    h[3] = static_cast<uint64_t>(stamp.seconds);
    h[4] = static_cast<uint64_t>(stamp.nanoseconds);
    h[5] = entries;
    h[6] = dirs;
    h[7] = flags;
    h[8] = walkedSince;
}

void noteSegment(uint64_t at, const uint64_t* h)
{
    if (written.count == SEGMENT_MAX) return;
    Segment& s = written.segments[written.count++];
    s = segmentAt(at, h);
    written.validEnd = s.end();
}

// The gathered lines, sorted, as one segment up to `upTo`.
void writeChunk(uint64_t upTo, const DosStamp& stamp, uint64_t flags)
{
    if (writeFailed) return;
    std::sort(newEntries, newEntries + newCount, entryBefore);
    uint64_t h[SEGMENT_HEADER_WORDS];
    segmentHeader(h, chunkFrom, upTo, stamp, newCount, newDirCount, flags, chunkWalkedSince);
    static uint64_t fenceWords[CHUNK_ENTRIES / FENCE + CHUNK_DIRS / FENCE + 2];
    size_t nf = 0;
    for (size_t i = 0; i < newCount; i += FENCE) fenceWords[nf++] = newEntries[i].key;
    for (size_t i = 0; i < newDirCount; i += FENCE) fenceWords[nf++] = newDirs[i];
    uint64_t at = written.validEnd;
    if (!writeWords(growing, h, sizeof h) || !writeWords(growing, newDirs, newDirCount * 8) ||
        !writeWords(growing, newEntries, newCount * 16) || !writeWords(growing, fenceWords, nf * 8) ||
        written.count == SEGMENT_MAX) {
        writeFailed = true;
        return;
    }
    noteSegment(at, h);
    chunkFrom = upTo;
    newCount = newDirCount = 0;
}

DosStamp chunkStamp;   // intermediate segments: the size and time they are never used for

void indexLine(const char* raw, size_t length, unsigned long long offset)
{
    if (offset >= coverUpTo) return;
    uint64_t key = 0;
    int kind = classifyCatalogueLine(raw, length, &key);
    if (kind == LINE_NOTHING) return;
    if ((kind == LINE_ENTRY && newCount == CHUNK_ENTRIES) || (kind != LINE_ENTRY && newDirCount == CHUNK_DIRS))
        writeChunk(offset, chunkStamp, 0);
    if (writeFailed) return;
    if (kind == LINE_DIRECTORY)
        newDirs[newDirCount++] = static_cast<uint64_t>(offset) << 1;
    else if (kind == LINE_LOSES_DIRECTORY)
        newDirs[newDirCount++] = static_cast<uint64_t>(offset) << 1 | 1;
    else
        newEntries[newCount++] = IndexEntry{key, offset};
}

// One segment's entries read in turn, a block at a time.
struct Cursor {
    uint64_t at, left;
    IndexEntry block[FENCE / 2];
    size_t pos, have;
};

bool cursorFill(DosFile* idx, Cursor* c)
{
    c->pos = 0;
    c->have = static_cast<size_t>(std::min<uint64_t>(FENCE / 2, c->left));
    if (!readWords(idx, c->at, c->block, c->have * 16)) return false;
    c->at += c->have * 16;
    c->left -= c->have;
    return true;
}

// Segments [first, written.count) merged into one, written to `out` at its
// end (`outAt`). The entries come out in key order through a heap of cursors.
bool mergeInto(DosFile* idx, int first, DosFile* out, uint64_t outAt, uint64_t* outEnd)
{
    static Cursor cursors[SEGMENT_MAX];
    int heap[SEGMENT_MAX], heapSize = 0;
    const Segment& last = written.segments[written.count - 1];
    uint64_t entries = 0, dirs = 0;
    for (int s = first; s < written.count; s++) {
        entries += written.segments[s].entryCount;
        dirs += written.segments[s].dirCount;
    }
    uint64_t h[SEGMENT_HEADER_WORDS];
    DosStamp stamp = {last.datSize, last.seconds, last.nanoseconds};
    uint64_t since = last.walkedSince;
    for (int s = first; s < written.count; s++) since = std::min(since, written.segments[s].walkedSince);
    segmentHeader(h, written.segments[first].from, last.datSize, stamp, entries, dirs, last.flags, since);
    uint64_t* fenceWords = static_cast<uint64_t*>(malloc((fencesFor(entries) + fencesFor(dirs) + 1) * 8));
    if (!fenceWords) return false;
    size_t nf = 0;
    bool ok = writeWords(out, h, sizeof h);
    // The directories: each segment's in turn, already in file order.
    static uint64_t words[4 * FENCE];
    uint64_t dirIndex = 0;
    for (int s = first; s < written.count && ok; s++)
        for (uint64_t k = 0; k < written.segments[s].dirCount && ok;) {
            uint64_t n = std::min<uint64_t>(4 * FENCE, written.segments[s].dirCount - k);
            ok = readWords(idx, written.segments[s].dirsAt() + 8 * k, words, n * 8) && writeWords(out, words, n * 8);
            for (uint64_t j = 0; j < n; j++, dirIndex++)
                if (dirIndex % FENCE == 0) fenceWords[fencesFor(entries) + dirIndex / FENCE] = words[j];
            k += n;
        }
    auto later = [](int a, int b) { return entryBefore(cursors[b].block[cursors[b].pos], cursors[a].block[cursors[a].pos]); };
    for (int s = first; s < written.count && ok; s++) {
        Cursor& c = cursors[s];
        c.at = written.segments[s].entriesAt();
        c.left = written.segments[s].entryCount;
        ok = cursorFill(idx, &c);
        if (ok && c.have) heap[heapSize++] = s;
    }
    std::make_heap(heap, heap + heapSize, later);
    static IndexEntry outBlock[2 * FENCE];
    size_t n = 0;
    uint64_t entryIndex = 0;
    while (heapSize > 0 && ok) {
        std::pop_heap(heap, heap + heapSize, later);
        Cursor& c = cursors[heap[heapSize - 1]];
        if (entryIndex++ % FENCE == 0) fenceWords[nf++] = c.block[c.pos].key;
        outBlock[n++] = c.block[c.pos++];
        if (n == 2 * FENCE) {
            ok = writeWords(out, outBlock, sizeof outBlock);
            n = 0;
        }
        if (c.pos == c.have && !(ok = cursorFill(idx, &c))) break;
        if (c.have)
            std::push_heap(heap, heap + heapSize, later);
        else
            heapSize--;
    }
    ok = ok && writeWords(out, outBlock, n * 16) &&
         writeWords(out, fenceWords, (fencesFor(entries) + fencesFor(dirs)) * 8);
    free(fenceWords);
    Segment merged;
    merged.at = outAt;
    merged.entryCount = entries;
    merged.dirCount = dirs;
    *outEnd = merged.end();
    return ok;
}

// Where the newest segments begin that are merged now: those that have grown
// as large as the one before them, or all of them when there are too many.
int mergeFrom()
{
    if (written.count > SEGMENTS_KEPT) return 0;
    int k = written.count - 1;
    uint64_t size = written.segments[k].end() - written.segments[k].at;
    while (k > 0) {
        const Segment& before = written.segments[k - 1];
        if (before.end() - before.at > 2 * size) break;
        size += before.end() - before.at;
        k--;
    }
    return k;
}

// Copies [from, from + bytes) of `in` to the end of `out`.
bool copyBytes(DosFile* in, uint64_t from, uint64_t bytes, DosFile* out)
{
    static char block[64 * 1024];
    while (bytes > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof block, bytes));
        if (!readWords(in, from, block, n) || !writeWords(out, block, n)) return false;
        from += n;
        bytes -= n;
    }
    return true;
}

// Merges the newest segments of `idx` (the file at `idxPath`); the index
// then stands at `idxPath` again, or is removed when that failed.
void mergeSegments(DosFile* idx, const char* idxPath)
{
    int first = mergeFrom();
    if (first >= written.count - 1) {
        dosClose(idx);
        return;
    }
    char merged[DOS_PATH_SIZE];
    DosFile* out = dosCreateBeside(idxPath, merged, sizeof merged);
    bool ok = out && dosFlush(idx) == 0;
    uint64_t end = 0;
    if (first == 0) {
        // The whole index anew, put in the old one's place.
        uint64_t head[FILE_HEADER_WORDS];
        memcpy(&head[0], MAGIC, 8);
        head[1] = ORDER_MARK;
        ok = ok && writeWords(out, head, sizeof head) && mergeInto(idx, 0, out, sizeof head, &end);
        dosClose(idx);
        if (out && dosClose(out) != 0) ok = false;
        if (!ok || dosReplaceFile(merged, idxPath) != 0) {
            if (out) dosDeleteFile(merged);
            dosDeleteFile(idxPath);   // what it covers is not known any more
        }
        return;
    }
    // Only the newest: merged aside, then put in their place at the end.
    uint64_t at = written.segments[first].at;
    ok = ok && mergeInto(idx, first, out, 0, &end) && dosFlush(out) == 0;
    ok = ok && dosTruncateFile(idx, at) == 0 && copyBytes(out, 0, end, idx);
    if (dosClose(idx) != 0) ok = false;
    if (out) {
        dosClose(out);
        dosDeleteFile(merged);
    }
    if (!ok) dosDeleteFile(idxPath);
}

void releaseWriting()
{
    free(newEntries);
    free(newDirs);
    newEntries = nullptr;
    newDirs = nullptr;
    newCount = newDirCount = 0;
}

// The index beside `datPath`: its last part's extension becomes ".IDX".
int indexPathFor(const char* datPath, char* out, size_t size)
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
    return strcmp(out, datPath) == 0 ? -1 : 0;
}

}  // namespace

int searchCatalogueIndex(const char* datPath)
{
    char path[DOS_PATH_SIZE];
    if (indexPathFor(datPath, path, sizeof path) != 0) return 0;
    indexedDat = dosOpen(datPath, DOS_READ_BINARY);
    if (!indexedDat) return 0;
    indexFile = dosOpen(path, DOS_READ_BINARY);
    DosStamp stamp, indexStamp, indexAfter;
    int used = 0;
    if (indexFile && dosFileStampOf(indexedDat, &stamp) == 0 && dosFileStampOf(indexFile, &indexStamp) == 0 &&
        readLayout(indexFile, &layout) && layout.count > 0) {
        const Segment& last = layout.segments[layout.count - 1];
        // The index must be the same file from its first read to its last.
        if (madeFor(last, stamp) && !(last.flags & FLAG_SCAN_ONLY) && readFences() && collectCandidates() &&
            resolveDirectories() && dosFileStampOf(indexFile, &indexAfter) == 0 && sameStamp(indexStamp, indexAfter)) {
            readCandidates(indexedDat, last.datSize);
            used = 1;
        }
    }
    releaseReading();
    if (indexFile) dosClose(indexFile);
    indexFile = nullptr;
    dosClose(indexedDat);
    indexedDat = nullptr;
    return used;
}

unsigned long long catalogueWalkedSince(const char* datPath)
{
    char path[DOS_PATH_SIZE];
    if (indexPathFor(datPath, path, sizeof path) != 0) return 0;
    DosFile* dat = dosOpen(datPath, DOS_READ_BINARY);
    if (!dat) return 0;
    DosFile* idx = dosOpen(path, DOS_READ_BINARY);
    DosStamp stamp;
    uint64_t since = 0;
    if (idx && dosFileStampOf(dat, &stamp) == 0 && readLayout(idx, &layout) && layout.count > 0 &&
        madeFor(layout.segments[layout.count - 1], stamp) && layout.segments[0].from == 0) {
        since = layout.segments[0].walkedSince;
        for (int s = 1; s < layout.count; s++) since = std::min(since, layout.segments[s].walkedSince);
    }
    if (idx) dosClose(idx);
    dosClose(dat);
    return since;
}

void resetCatalogueIndex()
{
    if (indexFile) dosClose(indexFile);
    if (indexedDat) dosClose(indexedDat);
    indexFile = indexedDat = nullptr;
    releaseReading();
}

void updateCatalogueIndex(const char* datPath, const DosStamp* before, unsigned long long walkedSince)
{
    char path[DOS_PATH_SIZE], fresh[DOS_PATH_SIZE];
    if (indexPathFor(datPath, path, sizeof path) != 0) return;
    DosFile* dat = dosOpen(datPath, DOS_READ_BINARY);
    if (!dat) return;
    DosStamp now;
    if (dosFileStampOf(dat, &now) != 0) {
        dosClose(dat);
        return;
    }
    // The lines the index covers are still those it was made from when the
    // file had that size and time at the start of the run and only grew
    // since, by whole lines: the new lines go into a segment of their own.
    growing = before ? dosOpenForGrowing(path) : nullptr;
    bool grow = false;
    if (growing && readLayout(growing, &written) && written.count > 0) {
        const Segment& last = written.segments[written.count - 1];
        char lastByte = '\n';
        grow = madeFor(last, *before) && !(last.flags & FLAG_SCAN_ONLY) && last.datSize <= now.size &&
               (last.datSize == 0 || (dosReadAt(dat, last.datSize - 1, &lastByte, 1) == 1 && lastByte == '\n'));
    }
    if (grow) {
        chunkFrom = written.segments[written.count - 1].datSize;
        if (dosTruncateFile(growing, written.validEnd) != 0) grow = false;
    }
    bool isFresh = !grow;
    // Lines this run did not write (an index made anew over a catalogue that
    // was there) come from no known walk.
    chunkWalkedSince = grow || !before ? walkedSince : 0;
    if (!grow) {
        if (growing) dosClose(growing);
        growing = dosCreateBeside(path, fresh, sizeof fresh);
        written.count = 0;
        written.validEnd = 0;
        chunkFrom = 0;
        uint64_t head[FILE_HEADER_WORDS];
        memcpy(&head[0], MAGIC, 8);
        head[1] = ORDER_MARK;
        if (growing && !writeWords(growing, head, sizeof head)) {
            dosClose(growing);
            dosDeleteFile(fresh);
            growing = nullptr;
        }
        written.validEnd = sizeof head;
    }
    if (!growing) {
        dosClose(dat);
        return;
    }
    releaseWriting();
    newEntries = static_cast<IndexEntry*>(malloc(CHUNK_ENTRIES * sizeof *newEntries));
    newDirs = static_cast<uint64_t*>(malloc(CHUNK_DIRS * sizeof *newDirs));
    writeFailed = !newEntries || !newDirs;
    coverUpTo = now.size;
    chunkStamp = DosStamp{0, 0, 0};
    int ended = writeFailed ? 0 : scanCatalogue(dat, chunkFrom, indexLine, 0);
    dosClose(dat);
    writeChunk(now.size, now, ended ? FLAG_SCAN_ONLY : 0);
    releaseWriting();
    if (writeFailed) {
        dosClose(growing);
        // An index with a torn or missing end serves nobody: it goes.
        dosDeleteFile(isFresh ? fresh : path);
        growing = nullptr;
        return;
    }
    if (isFresh) {
        if (dosClose(growing) != 0 || dosReplaceFile(fresh, path) != 0) {
            dosDeleteFile(fresh);
            growing = nullptr;
            return;
        }
        growing = dosOpenForGrowing(path);
        if (!growing) return;
    }
    mergeSegments(growing, path);
    growing = nullptr;
}
